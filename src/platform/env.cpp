// Environment variables and the ".env" loader.
#include "platform/env.hpp"

#include <cstdlib>
#include <fstream>

#include "core/text.hpp"

namespace halvo::platform {

std::optional<std::string> env_var(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    std::string s(v);
    if (!text::is_valid_utf8(s)) return std::nullopt;
    return s;
}

std::optional<std::string> env_non_blank(const std::string& name) {
    auto v = env_var(name);
    if (!v || text::is_blank(*v)) return std::nullopt;
    return v;
}

bool unsafe_env_enabled() { return env_non_blank("HALVO_UNSAFE_ENV").has_value(); }

std::optional<std::string> env_override(const std::string& name) {
    if (!unsafe_env_enabled()) return std::nullopt;
    auto v = env_non_blank(name);
    if (!v) return std::nullopt;
    return std::string(text::trim(*v));
}

namespace {
std::string unquote(std::string_view v) {
    v = text::trim(v);
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}
}  // namespace

std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start) {
    std::error_code ec;
    auto dir = std::filesystem::absolute(start, ec);
    if (ec) return std::nullopt;
    for (;;) {
        auto candidate = dir / ".env";
        if (std::filesystem::is_regular_file(candidate, ec)) {
            std::ifstream in(candidate);
            if (!in) return std::nullopt;
            std::string line;
            while (std::getline(in, line)) {
                auto t = text::trim(line);
                if (t.empty() || t.front() == '#') continue;
                if (text::starts_with(t, "export ")) t = text::trim(t.substr(7));
                auto eq = t.find('=');
                if (eq == std::string_view::npos) continue;
                std::string key(text::trim(t.substr(0, eq)));
                if (key.empty()) continue;
                ::setenv(key.c_str(), unquote(t.substr(eq + 1)).c_str(), 0);
            }
            return candidate;
        }
        if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
        dir = dir.parent_path();
    }
}

}  // namespace halvo::platform
