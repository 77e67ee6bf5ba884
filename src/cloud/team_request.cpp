// The team request on the shared cloud client: the stored token, one resend with a fresh token
// after a 401, and the status check with the standard reason phrase.
#include "cloud/team_request.hpp"

#include "cloud/request.hpp"
#include "cloud/session.hpp"
#include "core/error.hpp"
#include "core/http_status.hpp"
#include "core/text.hpp"

namespace halvo::cloud {

TeamAnswer authorized_team_request(SessionAccess& access,
                                   const std::optional<std::string>& json_body,
                                   std::string_view method, std::string_view path) {
    BodyWriter writer;
    if (json_body) writer = [&json_body] { return *json_body; };
    auto send = [&](const std::string& token) {
        auto resp = cloud_request(method, path, token, json_body ? &writer : nullptr);
        if (resp.body_error) throw Error(*resp.body_error);
        return resp;
    };
    auto token = cloud_access_token(access);
    auto resp = send(token);
    if (resp.status == 401) resp = send(fresh_access_token(access, token));
    return {resp.status, text::utf8_lossy(resp.body)};
}

std::string team_json_request_text(SessionAccess& access,
                                   const std::optional<std::string>& json_body,
                                   std::string_view method, std::string_view path) {
    auto answer = authorized_team_request(access, json_body, method, path);
    if (answer.status < 200 || answer.status > 299)
        throw Error("cloud " + std::string(path) + " returned " + http_status_text(answer.status) +
                    ": " + answer.text);
    return std::move(answer.text);
}

}  // namespace halvo::cloud
