// The chat request's steps on answer texts (send, 401 refresh, 429 waits, the organisation check of
// reads), and its error record.
#include "cloud/chat_request.hpp"

#include <algorithm>

#include "cloud/error.hpp"
#include "cloud/session.hpp"
#include "core/text.hpp"
#include "session/session.hpp"

namespace halvo::cloud {
namespace {

constexpr std::uint32_t kMaxRetries = 4;

std::string org_or_empty(SessionAccess& access) {
    try {
        return current_org_id(access).value_or("");
    } catch (const std::exception&) {
        return {};
    }
}

// Waits before the next send on the options' clock; cancellation and the caller's deadline end
// the call.
void wait_before_retry(std::chrono::nanoseconds wait, const CallOptions& options) {
    auto& clock = options.waits();
    if (options.deadline && wait >= *options.deadline - clock.monotonic())
        throw http::HttpError(
            http::HttpError::Kind::deadline,
            "cloud call abandoned: the caller's deadline passed while waiting to retry");
    if (!clock.sleep_for(wait, options.token))
        throw http::HttpError(http::HttpError::Kind::cancelled, "cloud call cancelled");
}

}  // namespace

std::string CloudHttpError::display() const {
    return "cloud " + path + " returned " + std::to_string(status) + ": " + body;
}

Error make_cloud_http_error(CloudHttpError record) {
    auto text = record.display();
    // Also as the cloud's error record, so that callers that tell refusals by status (403) read
    // chat failures like any other cloud failure.
    CloudApiError api;
    api.status = record.status;
    return Error(std::move(text)).with_payload(std::move(record)).with_payload(std::move(api));
}

const CloudHttpError* cloud_http_error(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e)) return err->payload<CloudHttpError>();
    return nullptr;
}

namespace detail {

void throw_chat_decode_error(const std::exception& e) {
    throw http::HttpError(http::HttpError::Kind::transfer,
                          std::string("error decoding response body: ") + e.what());
}

std::string chat_request_text(SessionAccess& access, std::string_view method, std::string_view path,
                              const BodyWriter* body, const CallOptions& options) {
    const std::string org = org_or_empty(access);
    std::string token = cloud_access_token(access);
    std::uint32_t retries = 0;
    http::Response resp;
    for (;;) {
        resp = cloud_request(method, path, token, body, options);
        if (resp.status == 401) {
            token = fresh_access_token(access, token);
            resp = cloud_request(method, path, token, body, options);
        }
        if (resp.status != 429 || retries >= kMaxRetries) break;
        std::chrono::nanoseconds wait =
            std::chrono::milliseconds(250LL << std::min<std::uint32_t>(retries, 3));
        if (auto ra = retry_after_secs(resp.headers)) wait = *ra;
        ++retries;
        wait_before_retry(wait, options);
    }
    if (resp.status < 200 || resp.status > 299)
        throw make_cloud_http_error({std::string(path),
                                     static_cast<std::uint16_t>(std::clamp(resp.status, 0, 65535)),
                                     text::utf8_lossy(resp.body)});
    throw_if_body_unread(resp);
    if (method == "GET") {
        // An answer read for one organisation must not land in another's cache.
        const auto token_org = session::token_org_id(token).value_or("");
        if (org != token_org || org != current_org_id_or_empty(access))
            throw Error("the workspace changed while " + std::string(path) +
                        " was being read; its answer is dropped");
    }
    return std::move(resp.body);
}

}  // namespace detail
}  // namespace halvo::cloud
