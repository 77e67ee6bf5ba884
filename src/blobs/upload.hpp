// Blob upload: the file hashed again, a presigned upload asked of the cloud for the Space and the
// digest, and the file streamed by PUT straight to object storage; the backoff table that spaces
// out the attempts of a failing upload; the checksum header value.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "blobs/progress.hpp"
#include "cloud/session.hpp"
#include "core/cancel.hpp"
#include "core/ids.hpp"

namespace halvo::blobs {

// `upload_blob`: true when the store holds the blob (sent now or already there); false when the
// file no longer has the digest `sha256` (nothing sent). Throws the presign call's error,
// "presign returned neither url nor exists", "PUT blob to R2: ..." for a transfer that failed, or
// the R2Status refusal. The file is read twice in bounded pieces (hashed, then sent while hashed
// again); a file that changes during the PUT aborts it before the last byte, so no wrong bytes are
// ever stored under a digest.
bool upload_blob(cloud::SessionAccess& access, const Uuid& space, const std::filesystem::path& file,
                 const std::string& sha256, const SyncProgress& progress,
                 const CancellationToken& token = process_token());

// `checksum_header_value`: the 32 digest bytes in standard Base64 (44 characters), or nothing for
// a text that is not 64 hexadecimal digits (either case).
std::optional<std::string> checksum_header_value(const std::string& sha256);

// The upload backoff table (process-wide, in memory). Delays after 1, 2, 3, 4, 5+ failures: 60 s,
// 300 s, 900 s, 1800 s, 3600 s, on the monotonic clock.
void note_upload_failure(
    const Uuid& space, const std::string& sha256,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
bool upload_allowed_now(
    const Uuid& space, const std::string& sha256,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
void clear_upload_backoff(const Uuid& space, const std::string& sha256);

}  // namespace halvo::blobs
