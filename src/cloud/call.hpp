// The authorised cloud call (also called authorized_cloud_call): the caller's session access gives
// the stored token; send, one refresh
// and resend on 401, up to four waits on 429, the health report, then the answer record or the
// cloud's error. Also the lighter status call and the byte call, which skip waits and health.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/error.hpp"
#include "cloud/request.hpp"
#include "cloud/session.hpp"
#include "cloud/wire.hpp"

namespace halvo::cloud {

// A failed answer handed back by `cloud_call_status`.
struct FailedAnswer {
    std::uint16_t status = 0;
    std::string body;
};

namespace detail {
// The core on texts: the body of a 2xx answer; throws the session, transport or cloud error.
std::string authorized_call_text(SessionAccess& access, std::string_view method,
                                 std::string_view path, const BodyWriter* body,
                                 const CallOptions& options);
std::variant<std::string, FailedAnswer> status_call_text(SessionAccess& access,
                                                         std::string_view method,
                                                         std::string_view path,
                                                         const BodyWriter* body,
                                                         const CallOptions& options);
std::string bytes_call_text(SessionAccess& access, std::string_view method, std::string_view path,
                            std::string_view content_type, const std::string& bytes,
                            const CallOptions& options);
[[noreturn]] void throw_decode_error(const std::exception& e);

template <class Answer>
Answer decode_answer(const std::string& body) {
    try {
        return WireCodec<Answer>::read(body);
    } catch (const std::exception& e) {
        throw_decode_error(e);
    }
}

template <class Body>
BodyWriter writer_of(const Body& body) {
    return [&body] { return WireCodec<Body>::write(body); };
}
}  // namespace detail

// With a JSON body (POST, PUT, PATCH).
template <class Answer, class Body>
Answer cloud_call(SessionAccess& access, std::string_view method, std::string_view path,
                  const Body& body, const CallOptions& options = {}) {
    auto writer = detail::writer_of(body);
    return detail::decode_answer<Answer>(
        detail::authorized_call_text(access, method, path, &writer, options));
}

// Without a body (GET, DELETE, bodiless POST).
template <class Answer>
Answer cloud_json_request(SessionAccess& access, std::string_view method, std::string_view path,
                          const CallOptions& options = {}) {
    return detail::decode_answer<Answer>(
        detail::authorized_call_text(access, method, path, nullptr, options));
}

// Token, send, one refresh on 401; a 2xx is decoded, any other status comes back as FailedAnswer.
// No waits on 429, no health report, no error line.
template <class Answer, class Body>
std::variant<Answer, FailedAnswer> cloud_call_status(SessionAccess& access, std::string_view method,
                                                     std::string_view path, const Body& body,
                                                     const CallOptions& options = {}) {
    auto writer = detail::writer_of(body);
    auto out = detail::status_call_text(access, method, path, &writer, options);
    if (auto* failed = std::get_if<FailedAnswer>(&out)) return *failed;
    return detail::decode_answer<Answer>(std::get<std::string>(out));
}
template <class Answer>
std::variant<Answer, FailedAnswer> cloud_call_status(SessionAccess& access, std::string_view method,
                                                     std::string_view path,
                                                     const CallOptions& options = {}) {
    auto out = detail::status_call_text(access, method, path, nullptr, options);
    if (auto* failed = std::get_if<FailedAnswer>(&out)) return *failed;
    return detail::decode_answer<Answer>(std::get<std::string>(out));
}

// A raw body with its content type: token, send, one refresh on 401, then the answer or the cloud's
// error. No waits on 429, no health report. The caller's bytes are kept for the resend.
template <class Answer>
Answer cloud_bytes_call(SessionAccess& access, std::string_view method, std::string_view path,
                        std::string_view content_type, const std::string& bytes,
                        const CallOptions& options = {}) {
    return detail::decode_answer<Answer>(
        detail::bytes_call_text(access, method, path, content_type, bytes, options));
}

// "/dictation/transcribe", with "?language=" and the language when it is not empty, not "auto" and
// only ASCII letters, digits and "-".
std::string transcription_route(std::string_view language);

}  // namespace halvo::cloud
