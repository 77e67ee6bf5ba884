// The person's own OAuth app checked and normalised before it is stored, and the views of stored
// registry values that the front end receives.
#include "records/mcp_servers.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/text.hpp"

namespace halvo::records {

namespace {

// An absolute http or https address with a host and nothing blank in it.
bool http_url(std::string_view url) {
    url = text::trim(url);
    const auto sep = url.find("://");
    if (sep == std::string_view::npos) return false;
    const std::string scheme = text::ascii_lower(url.substr(0, sep));
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = url.substr(sep + 3);
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.front() == ':' || host.front() == '@') return false;
    for (const char32_t c : text::decode_utf8(url))
        if (text::is_unicode_space(c) || c < 0x20) return false;
    return true;
}

}  // namespace

void validate_mcp_server_input(const McpServerInput& input) {
    if (input.transport == Transport::Stdio) {
        if (!input.command || text::is_blank(*input.command))
            throw Error("a local server needs a command");
    } else if (!input.url || !http_url(*input.url)) {
        throw Error("a remote server needs an http(s) URL");
    }
}

OAuthClient validate_oauth_client_input(const OAuthClientInput& input) {
    OAuthClient out;
    out.client_id = std::string(text::trim(input.client_id));
    if (out.client_id.empty()) throw Error("the client ID is empty");
    for (const char32_t c : text::decode_utf8(out.client_id))
        if (text::is_unicode_space(c)) throw Error("the client ID can't contain spaces");
    out.callback_port = input.callback_port.value_or(kDefaultOAuthCallbackPort);
    if (out.callback_port < 1024) throw Error("the callback port must be between 1024 and 65535");
    for (const auto& text : input.scopes) {
        std::string piece;
        const auto take = [&] {
            const std::string s(text::trim(piece));
            piece.clear();
            if (!s.empty() &&
                std::find(out.scopes.begin(), out.scopes.end(), s) == out.scopes.end())
                out.scopes.push_back(s);
        };
        for (const char32_t c : text::decode_utf8(text)) {
            if (c == U',' || text::is_unicode_space(c))
                take();
            else
                text::append_utf8(piece, c);
        }
        take();
    }
    return out;
}

OAuthClientView oauth_client_view(const OAuthClient& c) {
    return {c.client_id, c.callback_port, c.scopes,
            "http://127.0.0.1:" + std::to_string(c.callback_port) + "/callback", c.has_secret};
}

EnvEntryView env_entry_view(const StoredEnv& e) {
    if (e.secret) return {e.key, std::nullopt, true, e.filled};
    return {e.key, e.value, false, std::nullopt};
}

}  // namespace halvo::records
