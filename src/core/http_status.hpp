// The display form of an HTTP status: its number, one blank and the standard reason phrase, as
// failure texts write it ("400 Bad Request", "599 <unknown status code>").
#pragma once

#include <string>

namespace halvo {

// The standard reason phrase; nullptr when the code has none.
const char* http_reason_phrase(int status);
// "<code> <reason>", or "<code> <unknown status code>".
std::string http_status_text(int status);

}  // namespace halvo
