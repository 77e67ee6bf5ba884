// Base URL, client id, the active-org pin and the organisation claim of an access token.
#include "cloud/endpoint.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "paths/paths.hpp"
#include "platform/env.hpp"

namespace halvo::cloud {

std::string builtin_cloud_base_url() {
    return HALVO_CLOUD_URL;
}
std::string builtin_workos_client_id() {
    return HALVO_WORKOS_CLIENT_ID;
}

std::string cloud_base_url() {
    if (auto v = platform::env_override("CLOUD_URL")) return *v;
    return builtin_cloud_base_url();
}

std::string workos_client_id() {
    if (auto v = platform::env_override("WORKOS_CLIENT_ID")) return *v;
    return builtin_workos_client_id();
}

std::optional<std::string> read_active_org() {
    try {
        // The pin sits beside a file session store, else in the data directory; with neither
        // resolvable there is simply no pin.
        auto store = platform::env_override("HALVO_SESSION_STORE");
        bool file_store = store && (*store == "file" || text::starts_with(*store, "file:"));
        if (!file_store && !paths::app_data_dir()) return std::nullopt;
        std::ifstream in(paths::active_org_path(), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream buf;
        buf << in.rdbuf();
        if (in.bad()) return std::nullopt;
        auto content = buf.str();
        if (!text::is_valid_utf8(content)) return std::nullopt;
        auto id = text::trim(content);
        if (id.empty()) return std::nullopt;
        return std::string(id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> token_org_id(std::string_view token) {
    auto first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    auto rest = token.substr(first + 1);
    auto payload = rest.substr(0, rest.find('.'));
    // base64url without padding only: "=", "+" and "/" make the claim unreadable.
    if (payload.find('=') != std::string_view::npos) return std::nullopt;
    auto decoded = text::base64_decode(payload, /*url_safe=*/true);
    if (!decoded) return std::nullopt;
    auto doc = nlohmann::json::parse(*decoded, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    auto it = doc.find("org_id");
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace halvo::cloud
