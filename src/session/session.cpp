// Session JSON, token claims and the active-organisation marker.
#include "session/session.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"

namespace halvo::session {
std::string session_to_json(const Session& s) {
    return rec::write(s);
}

Session session_from_json(std::string_view text) {
    return rec::read<Session>(text);
}

std::optional<std::string> token_claims_bytes(std::string_view token) {
    auto first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    auto rest = token.substr(first + 1);
    auto part = rest.substr(0, rest.find('.'));
    // Strict form: no padding, and the text must be exactly what the bytes encode to (this refuses
    // a dangling character and non-zero unused bits in the last one).
    if (part.find('=') != std::string_view::npos) return std::nullopt;
    auto bytes = text::base64_decode(part, true);
    if (!bytes || text::base64_encode(*bytes, true, false) != part) return std::nullopt;
    return bytes;
}

std::optional<std::string> token_org_id(std::string_view token) {
    auto bytes = token_claims_bytes(token);
    if (!bytes) return std::nullopt;
    auto v = nlohmann::json::parse(*bytes, nullptr, false);
    if (!v.is_object()) return std::nullopt;
    auto it = v.find("org_id");
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> read_active_org() {
    auto content = platform::read_file(paths::active_org_path());
    if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
    auto id = text::trim(*content);
    if (id.empty()) return std::nullopt;
    return std::string(id);
}

}  // namespace halvo::session
