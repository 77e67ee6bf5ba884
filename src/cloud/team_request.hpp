// The plain authorised request of the team and preference routes: bearer token, one refresh and
// resend on 401, the status and text handed back whole (no waits on 429, no health report).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cloud/session.hpp"

namespace halvo::cloud {

struct TeamAnswer {
    int status = 0;
    std::string text;
};

// `authorized_team_request`: sends `method` `path` with the JSON body text when given, under the
// JSON time-out; on 401 refreshes the stored session once and sends again. Throws "auth: no
// session", the refresh's error, or the transport's error.
TeamAnswer authorized_team_request(SessionAccess& access,
                                   const std::optional<std::string>& json_body,
                                   std::string_view method, std::string_view path);

// The same, then the status check of `team_json_request`: a status outside 200-299 throws
// "cloud {path} returned {code reason}: {text}". Answers the 2xx text, which the caller reads as
// one JSON value.
std::string team_json_request_text(SessionAccess& access,
                                   const std::optional<std::string>& json_body,
                                   std::string_view method, std::string_view path);

}  // namespace halvo::cloud
