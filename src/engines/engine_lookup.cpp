// Engine executable lookup.
#include "engines/engine_lookup.hpp"

#include <unistd.h>

#include "core/text.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"

namespace halvo::engines {
namespace {

bool is_executable_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

bool managed_engines_enabled() {
    return platform::env_var("HALVO_MANAGED_ENGINES") != "0";
}

std::filesystem::path managed_executable_path(paths::EngineKind kind) {
    return paths::engines_dir(kind, paths::pinned_engine_version(kind)) /
           paths::engine_folder_name(kind);
}

std::optional<std::filesystem::path> managed_executable(paths::EngineKind kind) {
    if (!managed_engines_enabled()) return std::nullopt;
    auto exe = managed_executable_path(kind);
    if (!is_executable_file(exe)) return std::nullopt;
    if (kind == paths::EngineKind::codex &&
        !is_executable_file(exe.parent_path() / "codex-code-mode-host"))
        return std::nullopt;
    return exe;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
    auto path = platform::env_var("PATH");
    if (!path) return std::nullopt;
    for (auto& dir : text::split(*path, ':')) {
        if (dir.empty()) continue;
        auto p = std::filesystem::path(dir) / name;
        if (is_executable_file(p)) return p;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> engine_search_dirs(const std::string& env_name,
                                                        const std::string& default_name) {
    if (auto v = platform::env_non_blank(env_name)) {
        std::filesystem::path p(std::string(text::trim(*v)));
        if (is_executable_file(p)) return p;
    }
    if (default_name == "claude" || default_name == "codex") {
        auto kind = default_name == "claude" ? paths::EngineKind::claude : paths::EngineKind::codex;
        if (auto m = managed_executable(kind)) return m;
    }
    if (auto p = find_on_path(default_name)) return p;
    if (auto home = platform::home_folder()) {
        for (auto dir :
             {*home / ".local" / "bin", *home / ".claude" / "local", *home / ".npm-global" / "bin"})
            if (is_executable_file(dir / default_name)) return dir / default_name;
    }
    for (const char* dir : {"/usr/local/bin", "/usr/bin"}) {
        auto p = std::filesystem::path(dir) / default_name;
        if (is_executable_file(p)) return p;
    }
    return std::nullopt;
}

}  // namespace halvo::engines
