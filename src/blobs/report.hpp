// Blob repair report: tells the cloud that a blob of a Space is broken from this machine's side,
// at most once per Space and digest in 600 seconds while the earlier report went through.
#pragma once

#include <chrono>
#include <string>

#include "cloud/session.hpp"
#include "core/ids.hpp"

namespace halvo::blobs {

// `blob_report`: never fails; the outcome is logged. A failed report frees the pair at once.
void blob_report(cloud::SessionAccess& access, const Uuid& space, const std::string& sha256,
                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Empties the report memory (tests).
void forget_blob_reports();

}  // namespace halvo::blobs
