// The refusal record of object storage and the transfer limits.
#include "blobs/transfer.hpp"

#include "cloud/error.hpp"

namespace halvo::blobs {

Error make_r2_status_error(R2Status s) {
    auto text = "blob " + s.op + " refused by R2 (status " + std::to_string(s.status) + ")";
    return Error(std::move(text)).with_payload(std::move(s));
}

const R2Status* r2_status(const std::exception& e) {
    auto* err = dynamic_cast<const Error*>(&e);
    return err ? err->payload<R2Status>() : nullptr;
}

TransferLimits& transfer_limits() {
    static TransferLimits limits;
    return limits;
}

std::uint16_t status_in_chain(const std::exception& e) {
    if (auto* r2 = r2_status(e)) return r2->status;
    if (auto* cloud = cloud::cloud_api_error(e)) return cloud->status;
    return 0;
}

}  // namespace halvo::blobs
