// The download of a chat attachment's bytes from the cloud by its id, with the bearer token and one
// refresh on 401, capped at the largest file the application stores from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cloud/session.hpp"

namespace halvo::cloud {

struct AttachmentBytes {
    std::string bytes;
    // The Content-Type when it is printable ASCII or tab, else "application/octet-stream".
    std::string content_type;
};

// `download_attachment`: GET "/attachments/{id}" (the id percent-encoded, "?channel=" and the
// channel when given), 20 s. Throws "auth: no session", the refresh's error, the transport error,
// "cloud {path} returned {status}" for any other status, or the body cap's error: an answer over
// `max_bytes` is abandoned while it arrives (the stores that take the bytes refuse more than
// 26,214,400).
AttachmentBytes download_attachment(SessionAccess& access, const std::string& id,
                                    const std::optional<std::string>& channel = std::nullopt,
                                    std::size_t max_bytes = 26'214'400);

}  // namespace halvo::cloud
