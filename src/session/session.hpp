// The signed-in session record, the identity service's answer it is made from, its JSON form,
// the organisation claim of an access token and the pinned organisation marker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/record.hpp"

namespace halvo::session {

struct WorkosUser {
    std::string id;
    std::string email;
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
    bool operator==(const WorkosUser&) const = default;
};
HALVO_RECORD(WorkosUser, HALVO_F("id", id), HALVO_F("email", email),
             HALVO_F("first_name", first_name), HALVO_F("last_name", last_name))

struct Session {
    std::string access_token;
    std::string refresh_token;
    WorkosUser user;
    bool operator==(const Session&) const = default;
};
HALVO_RECORD(Session, HALVO_F("access_token", access_token),
             HALVO_F("refresh_token", refresh_token), HALVO_F("user", user))

// The identity service's answer to an authenticate call (each grant); it becomes the session
// member for member.
struct AuthenticateResponse {
    std::string access_token;
    std::string refresh_token;
    WorkosUser user;
};
HALVO_RECORD(AuthenticateResponse, HALVO_F("access_token", access_token),
             HALVO_F("refresh_token", refresh_token), HALVO_F("user", user))

inline Session session_from_answer(AuthenticateResponse answer) {
    return {std::move(answer.access_token), std::move(answer.refresh_token),
            std::move(answer.user)};
}

// Compact JSON, keys in declared order, absent names as null.
std::string session_to_json(const Session& s);
// Accepts the object form (any key order, unknown keys ignored, duplicate keys refused) and the
// array form. Throws halvo::Error.
Session session_from_json(std::string_view text);

// The decoded claims segment of a JWT-shaped token: the text after the first "." up to the next
// "." (or the end), in strict URL-safe base64 without padding. Nothing when absent or malformed.
std::optional<std::string> token_claims_bytes(std::string_view token);

// The "org_id" text claim of a JWT-shaped access token; nothing when unreadable. Never fails.
std::optional<std::string> token_org_id(std::string_view access_token);

// The organisation id in the active-organisation marker (trimmed); nothing when missing,
// unreadable or empty. Also known to the cloud client as read_active_org.
std::optional<std::string> read_active_org();

}  // namespace halvo::session
