// Session JSON, token claims and the active-organisation marker.
#include "session/session.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"

namespace halvo::session {
namespace {

using json = nlohmann::json;

// Parses JSON refusing a key given twice in one object.
json parse_no_duplicates(std::string_view text) {
    std::vector<std::set<std::string>> keys;
    auto cb = [&](int, json::parse_event_t ev, json& parsed) {
        if (ev == json::parse_event_t::object_start)
            keys.emplace_back();
        else if (ev == json::parse_event_t::object_end)
            keys.pop_back();
        else if (ev == json::parse_event_t::key &&
                 !keys.back().insert(parsed.get<std::string>()).second)
            throw Error("duplicate field `" + parsed.get<std::string>() + "`");
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), cb);
    } catch (const json::exception& e) {
        throw Error(e.what());
    }
}

std::string req_string(const json& v, const char* name) {
    if (!v.is_string())
        throw Error(std::string("invalid type for `") + name + "`, expected a string");
    return v.get<std::string>();
}

std::optional<std::string> opt_string(const json& v, const char* name) {
    if (v.is_null()) return std::nullopt;
    return req_string(v, name);
}

// Reads a record given as an object (by key) or an array (by position); `optional_from` is the
// index of the first field that may be missing.
std::vector<const json*> fields_of(const json& v, const std::vector<const char*>& names,
                                   std::size_t optional_from, const char* record) {
    std::vector<const json*> out(names.size(), nullptr);
    if (v.is_object()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (auto it = v.find(names[i]); it != v.end()) out[i] = &*it;
    } else if (v.is_array()) {
        if (v.size() > names.size())
            throw Error(std::string("invalid length ") + std::to_string(v.size()) + " for " +
                        record);
        for (std::size_t i = 0; i < v.size(); ++i) out[i] = &v[i];
    } else {
        throw Error(std::string("invalid type, expected ") + record);
    }
    for (std::size_t i = 0; i < optional_from; ++i)
        if (!out[i]) throw Error(std::string("missing field `") + names[i] + "`");
    return out;
}

WorkosUser user_from(const json& v) {
    auto f = fields_of(v, {"id", "email", "first_name", "last_name"}, 2, "struct WorkosUser");
    WorkosUser u;
    u.id = req_string(*f[0], "id");
    u.email = req_string(*f[1], "email");
    if (f[2]) u.first_name = opt_string(*f[2], "first_name");
    if (f[3]) u.last_name = opt_string(*f[3], "last_name");
    return u;
}

}  // namespace

std::string session_to_json(const Session& s) {
    nlohmann::ordered_json user;
    user["id"] = s.user.id;
    user["email"] = s.user.email;
    user["first_name"] = s.user.first_name ? nlohmann::ordered_json(*s.user.first_name) : nullptr;
    user["last_name"] = s.user.last_name ? nlohmann::ordered_json(*s.user.last_name) : nullptr;
    nlohmann::ordered_json out;
    out["access_token"] = s.access_token;
    out["refresh_token"] = s.refresh_token;
    out["user"] = std::move(user);
    return out.dump();
}

Session session_from_json(std::string_view text) {
    auto v = parse_no_duplicates(text);
    auto f = fields_of(v, {"access_token", "refresh_token", "user"}, 3, "struct Session");
    Session s;
    s.access_token = req_string(*f[0], "access_token");
    s.refresh_token = req_string(*f[1], "refresh_token");
    s.user = user_from(*f[2]);
    return s;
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
    auto v = json::parse(*bytes, nullptr, false);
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
