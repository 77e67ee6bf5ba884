// The chat routes' request (`chat_request`): stored token, one refresh and resend on 401, up to
// four waits on 429, and the answer record or a `CloudHttpError` naming the path, status and body.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "cloud/request.hpp"
#include "cloud/session.hpp"
#include "cloud/wire.hpp"
#include "core/error.hpp"

namespace halvo::cloud {

// A failed answer of a chat route, shown as "cloud {path} returned {status}: {body}".
struct CloudHttpError {
    std::string path;
    std::uint16_t status = 0;
    std::string body;

    std::string display() const;
};
Error make_cloud_http_error(CloudHttpError record);
const CloudHttpError* cloud_http_error(const std::exception& e);

namespace detail {
// The body of a 2xx answer; throws the session, refresh, transport or CloudHttpError. A GET answer
// is dropped when the organisation changed while it was being read.
std::string chat_request_text(SessionAccess& access, std::string_view method, std::string_view path,
                              const BodyWriter* body, const CallOptions& options);
[[noreturn]] void throw_chat_decode_error(const std::exception& e);

template <class Answer>
Answer chat_decode(const std::string& text) {
    try {
        return WireCodec<Answer>::read(text);
    } catch (const std::exception& e) {
        throw_chat_decode_error(e);
    }
}
}  // namespace detail

// With a JSON body.
template <class Answer, class Body>
Answer chat_request(SessionAccess& access, std::string_view method, std::string_view path,
                    const Body& body, const CallOptions& options = {}) {
    BodyWriter writer = [&body] { return WireCodec<Body>::write(body); };
    return detail::chat_decode<Answer>(
        detail::chat_request_text(access, method, path, &writer, options));
}

// Without a body.
template <class Answer>
Answer chat_request(SessionAccess& access, std::string_view method, std::string_view path,
                    const CallOptions& options = {}) {
    return detail::chat_decode<Answer>(
        detail::chat_request_text(access, method, path, nullptr, options));
}

}  // namespace halvo::cloud
