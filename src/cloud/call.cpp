// The authorised call's steps, the status call and the byte call, all on answer texts.
#include "cloud/call.hpp"

#include <algorithm>

#include "cloud/health.hpp"
#include "cloud/session.hpp"
#include "core/text.hpp"

namespace halvo::cloud {
namespace {

constexpr std::uint32_t kMaxWaits = 4;

bool is_2xx(int s) {
    return s >= 200 && s <= 299;
}
bool is_5xx(int s) {
    return s >= 500 && s <= 599;
}

std::uint16_t status16(int s) {
    return static_cast<std::uint16_t>(std::clamp(s, 0, 65535));
}

std::string body_text(const http::Response& r) {
    return text::utf8_lossy(r.body);
}

// Waits before the next send on the options' clock; at the caller's deadline the call is abandoned.
void wait_before_retry(std::chrono::nanoseconds wait, const CallOptions& options) {
    auto& clock = options.waits();
    if (options.deadline) {
        auto remaining = *options.deadline - clock.monotonic();
        if (wait >= remaining) {
            if (remaining.count() > 0) clock.sleep_for(remaining, options.token);
            if (options.token.is_cancelled())
                throw http::HttpError(http::HttpError::Kind::cancelled, "cloud call cancelled");
            throw http::HttpError(
                http::HttpError::Kind::deadline,
                "cloud call abandoned: the caller's deadline passed while waiting to retry");
        }
    }
    if (!clock.sleep_for(wait, options.token))
        throw http::HttpError(http::HttpError::Kind::cancelled, "cloud call cancelled");
}

// One send; a send error counts for health (unless the caller abandoned the call) and ends the
// call.
template <class Send>
http::Response send_counted(Send&& send, CloudHealth* health) {
    try {
        return send();
    } catch (const http::HttpError& e) {
        if (health && !e.abandoned()) {
            health->record_failure();
            health->emit();
        }
        throw;
    }
}

// Token, send, and one refresh-and-resend on 401 (the resend's answer is not checked for 401).
template <class Send>
http::Response send_with_refresh(SessionAccess& access, std::string& token, Send&& send,
                                 CloudHealth* health) {
    auto resp = send_counted([&] { return send(token); }, health);
    if (resp.status == 401) {
        token = fresh_access_token(access, token);  // a refresh failure touches no health
        resp = send_counted([&] { return send(token); }, health);
    }
    return resp;
}

}  // namespace

namespace detail {

void throw_decode_error(const std::exception& e) {
    throw http::HttpError(http::HttpError::Kind::transfer,
                          std::string("error decoding response body: ") + e.what());
}

std::string authorized_call_text(SessionAccess& access, std::string_view method,
                                 std::string_view path, const BodyWriter* body,
                                 const CallOptions& options) {
    auto token = cloud_access_token(access);
    auto& health = cloud_health();
    auto send = [&](const std::string& t) { return cloud_request(method, path, t, body, options); };
    std::uint32_t waits = 0;
    http::Response resp;
    for (;;) {
        resp = send_with_refresh(access, token, send, &health);
        if (resp.status != 429 || waits >= kMaxWaits) break;
        std::chrono::nanoseconds wait =
            std::chrono::milliseconds(250LL << std::min<std::uint32_t>(waits, 3));
        if (auto ra = retry_after_secs(resp.headers)) wait = *ra;
        ++waits;
        wait_before_retry(wait, options);
    }
    if (is_5xx(resp.status))
        health.record_failure();
    else
        health.record_reachable();
    health.emit();
    if (is_2xx(resp.status)) {
        throw_if_body_unread(resp);
        return std::move(resp.body);
    }
    throw cloud_error_from_body(path, status16(resp.status), body_text(resp));
}

std::variant<std::string, FailedAnswer> status_call_text(SessionAccess& access,
                                                         std::string_view method,
                                                         std::string_view path,
                                                         const BodyWriter* body,
                                                         const CallOptions& options) {
    auto token = cloud_access_token(access);
    auto send = [&](const std::string& t) { return cloud_request(method, path, t, body, options); };
    auto resp = send_with_refresh(access, token, send, nullptr);
    if (is_2xx(resp.status)) {
        throw_if_body_unread(resp);
        return std::move(resp.body);
    }
    return FailedAnswer{status16(resp.status), body_text(resp)};
}

std::string bytes_call_text(SessionAccess& access, std::string_view method, std::string_view path,
                            std::string_view content_type, const std::string& bytes,
                            const CallOptions& options) {
    auto token = cloud_access_token(access);
    // Each send gets its own copy, so the caller's bytes survive for the resend.
    auto send = [&](const std::string& t) {
        return cloud_post_bytes(method, path, t, bytes, content_type, {}, options);
    };
    auto resp = send_with_refresh(access, token, send, nullptr);
    if (is_2xx(resp.status)) {
        throw_if_body_unread(resp);
        return std::move(resp.body);
    }
    throw cloud_error_from_body(path, status16(resp.status), body_text(resp));
}

}  // namespace detail

std::string transcription_route(std::string_view language) {
    std::string route = "/dictation/transcribe";
    bool plain = !language.empty() && language != "auto" &&
                 std::all_of(language.begin(), language.end(), [](char c) {
                     return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-';
                 });
    if (plain) route += "?language=" + std::string(language);
    return route;
}

}  // namespace halvo::cloud
