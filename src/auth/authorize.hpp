// The browser half of sign-in: the PKCE pair and state, the authorisation and sign-out addresses,
// and the result page shown in the browser tab (the MCP connection callback reuses the page).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvo::auth {

struct PkcePair {
    std::string verifier;   // 32 random bytes, URL-safe base64 without padding (43 characters)
    std::string challenge;  // SHA-256 of the verifier's text, same encoding (method S256)
};
PkcePair pkce_pair();
// The S256 challenge of a verifier.
std::string pkce_challenge(std::string_view verifier);
// 16 random bytes, URL-safe base64 without padding (22 characters): the one-time OAuth state.
std::string random_url_token();

// application/x-www-form-urlencoded: letters, digits and "*-._" kept, blank as "+", the rest %XX.
std::string form_urlencode(std::string_view text);
// Resolves percent escapes and "+"; invalid UTF-8 becomes U+FFFD.
std::string form_urldecode(std::string_view text);

std::string workos_authorize_url(std::string_view client_id, std::string_view redirect_uri,
                                 std::string_view code_challenge, std::string_view state);
std::string workos_logout_url(std::string_view session_id, std::string_view return_to);
// The "sid" claim of an access token; nothing when unreadable.
std::optional<std::string> token_sid(std::string_view access_token);
// The identity service's sign-out address for a session: its "sid", returning to the cloud's
// "/signed-out" page. Nothing when the token carries no session id.
std::optional<std::string> sign_out_url(std::string_view access_token);

inline constexpr const char* kSignedInTitle = "You're signed in";
inline constexpr const char* kSignedInBody = "You can close this tab and return to Kaddis.";
inline constexpr const char* kNotFinishedTitle = "Sign-in didn't finish";
inline constexpr const char* kNotFinishedBody = "Go back to Kaddis to try again.";

// The branded result page; title and body are inserted as they stand (callers pass fixed texts).
std::string callback_page_html(std::string_view title, std::string_view body);

}  // namespace halvo::auth
