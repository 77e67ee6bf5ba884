// URL reading and path-segment decoding for the custom schemes and the navigation guard.
#include "schemes/url.hpp"

#include "core/percent.hpp"
#include "core/text.hpp"

namespace halvo::schemes {
namespace {

bool is_web_scheme(const std::string& s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::optional<std::uint16_t> default_port(const std::string& s) {
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    if (s == "ftp") return 21;
    return std::nullopt;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    Url url;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
    }
    url.scheme = text::ascii_lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (auto at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        std::string_view host = authority;
        std::string_view port;
        if (!authority.empty() && authority.front() == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
            host = authority.substr(0, c);
            port = authority.substr(c + 1);
        }
        if (!port.empty()) {
            auto n = text::parse_u64(port);
            if (!n || *n > 65535 || port.front() == '+') return std::nullopt;
            url.port = static_cast<std::uint16_t>(*n);
        }
        if (!host.empty())
            url.host = is_web_scheme(url.scheme) ? text::ascii_lower(host) : std::string(host);
        if (url.port && url.port == default_port(url.scheme)) url.port.reset();
    }
    url.path = std::string(rest);
    return url;
}

// One decoder for the whole program, in core text.
std::string percent_decode(std::string_view text) { return text::percent_decode(text); }

std::optional<std::vector<std::string>> decode_path_segments(std::string_view text) {
    std::vector<std::string> out;
    for (auto& raw : text::split(text, '/')) {
        if (raw.empty()) continue;
        auto seg = percent_decode(raw);
        if (!text::is_valid_utf8(seg)) return std::nullopt;
        out.push_back(std::move(seg));
    }
    return out;
}

}  // namespace halvo::schemes
