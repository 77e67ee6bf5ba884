// PKCE, state, the identity service's addresses and the browser result page.
#include "auth/authorize.hpp"

#include <nlohmann/json.hpp>

#include "auth/settings.hpp"
#include "core/hash.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "session/session.hpp"

namespace halvo::auth {
namespace {

std::string random_url_bytes(std::size_t n) {
    std::string bytes(n, '\0');
    random_bytes(bytes.data(), bytes.size());
    return text::base64_encode(bytes, true, false);
}

std::string hex_to_bytes(std::string_view hex) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

std::string with_query(std::string base,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    char sep = '?';
    for (const auto& [name, value] : pairs) {
        base.push_back(sep);
        base += form_urlencode(name);
        base.push_back('=');
        base += form_urlencode(value);
        sep = '&';
    }
    return base;
}

// The product mark: the symbol and the wordmark. The comment is dropped when the page is built.
constexpr std::string_view kMarkSvg = R"SVG(
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 132 22" fill="none">
<!-- The product mark: a rounded square symbol followed by the wordmark. Sized by its container. -->
<rect x="1" y="1" width="20" height="20" rx="6" fill="#1a1a1a"/>
<path d="M7 6v10M7 11l6-5M7 11l6 5" stroke="#ece9e4" stroke-width="2" stroke-linecap="round"/>
<text x="28" y="17" font-family="-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif" font-size="17" font-weight="600" fill="#1a1a1a">Kaddis</text>
</svg>
)SVG";

constexpr std::string_view kPageHead =
    "<!doctype html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Kaddis</title>\n"
    "<style>\n"
    ":root { color-scheme: light; }\n"
    "body { margin: 0; min-height: 100vh; display: grid; place-items: center; padding: 16px; "
    "background: #ece9e4; font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, "
    "Helvetica, Arial, sans-serif; color: #1a1a1a; }\n"
    ".card { width: min(440px, 100%); background: #fff; border-radius: 16px; padding: 40px; "
    "text-align: center; box-shadow: 0 1px 3px rgba(0,0,0,.06), 0 8px 28px rgba(0,0,0,.07); }\n"
    ".mark { display: block; height: 22px; width: auto; margin: 0 auto; }\n"
    "h1 { font-size: 22px; margin: 22px 0 10px; font-weight: 600; }\n"
    "p { color: #6b6b6b; line-height: 1.55; margin: 0 auto; max-width: 320px; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<div class=\"card\">";

}  // namespace

PkcePair pkce_pair() {
    PkcePair p;
    p.verifier = random_url_bytes(32);
    p.challenge = pkce_challenge(p.verifier);
    return p;
}

std::string pkce_challenge(std::string_view verifier) {
    return text::base64_encode(hex_to_bytes(hash::sha256_hex(verifier)), true, false);
}

std::string random_url_token() {
    return random_url_bytes(16);
}

std::string form_urlencode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string form_urldecode(std::string_view in) {
    auto hexval = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < in.size() && hexval(in[i + 1]) >= 0 &&
                   hexval(in[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexval(in[i + 1]) << 4 | hexval(in[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    return text::utf8_lossy(bytes);
}

std::string workos_authorize_url(std::string_view client_id, std::string_view redirect_uri,
                                 std::string_view code_challenge, std::string_view state) {
    return with_query(workos_api_url() + "/user_management/authorize",
                      {{"client_id", client_id},
                       {"redirect_uri", redirect_uri},
                       {"response_type", "code"},
                       {"provider", "authkit"},
                       {"max_age", "0"},
                       {"code_challenge", code_challenge},
                       {"code_challenge_method", "S256"},
                       {"state", state}});
}

std::string workos_logout_url(std::string_view session_id, std::string_view return_to) {
    return with_query(workos_api_url() + "/user_management/sessions/logout",
                      {{"session_id", session_id}, {"return_to", return_to}});
}

std::optional<std::string> token_sid(std::string_view access_token) {
    auto bytes = session::token_claims_bytes(access_token);
    if (!bytes) return std::nullopt;
    auto v = nlohmann::json::parse(*bytes, nullptr, false);
    if (!v.is_object()) return std::nullopt;
    auto it = v.find("sid");
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> sign_out_url(std::string_view access_token) {
    auto sid = token_sid(access_token);
    if (!sid) return std::nullopt;
    auto base = cloud_base_url();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return workos_logout_url(*sid, base + "/signed-out");
}

std::string callback_page_html(std::string_view title, std::string_view body) {
    std::string mark(kMarkSvg);
    auto open = mark.find("<!--");
    auto close = mark.find("-->");
    if (open != std::string::npos && close != std::string::npos)
        mark = mark.substr(0, open) + mark.substr(close + 3);
    mark = std::string(text::trim(mark));
    if (auto at = mark.find("<svg "); at != std::string::npos)
        mark.insert(at + 5, "class=\"mark\" role=\"img\" aria-label=\"Kaddis\" ");
    std::string page(kPageHead);
    page += mark;
    page += "<h1>";
    page += title;
    page += "</h1><p>";
    page += body;
    page += "</p></div></body></html>\n";
    return page;
}

}  // namespace halvo::auth
