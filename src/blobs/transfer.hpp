// What the presigned transfers to and from object storage share: the `R2Status` refusal and the
// limits that stand in for a time-out on transfers that may rightly take long.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "core/error.hpp"

namespace halvo::blobs {

// `R2Status`: object storage answered a presigned request outside 200-299.
struct R2Status {
    std::string op;  // "upload" or "download"
    std::uint16_t status = 0;
};
// "blob {op} refused by R2 (status {status})", carrying the record.
Error make_r2_status_error(R2Status s);
const R2Status* r2_status(const std::exception& e);

// A presigned PUT or GET has no deadline of its own (a 1 GiB body may rightly take long); instead
// a transfer moving fewer than `stall_bytes_per_sec` for a whole `stall_window` is abandoned as
// stalled, and the caller's cancellation token ends it at once. Tests shorten the window.
struct TransferLimits {
    std::uint64_t stall_bytes_per_sec = 1024;
    std::chrono::seconds stall_window{60};
};
TransferLimits& transfer_limits();

// The HTTP status carried anywhere in the error: an R2Status or the cloud error of a route. The
// heal sweep looks for 404 here after a failed download.
std::uint16_t status_in_chain(const std::exception& e);

}  // namespace halvo::blobs
