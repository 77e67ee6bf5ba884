// Engine lookups and the pinned builds' download references for this platform.
#include "dispatch/commands/engine_locate.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "dispatch/commands/machine.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"

namespace halvo::dispatch::engines {

namespace {

// This platform's build names of the engines' releases.
constexpr const char* kCodexTargetTriple = "x86_64-unknown-linux-musl";
constexpr const char* kClaudePlatform = "linux-x64";

bool is_file(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable_file(const std::filesystem::path& p) {
    return is_file(p) && ::access(p.c_str(), X_OK) == 0;
}

std::string claude_release_base() {
    if (auto v = platform::env_override("HALVO_CLAUDE_RELEASE_BASE")) return *v;
    return HALVO_CLAUDE_RELEASE_BASE;
}

}  // namespace

const EngineNames& names_of(EngineKind kind) {
    static const EngineNames claude{"claudeCode", "Claude Code", "claude", "HALVO_CLAUDE_BIN",
                                    "https://docs.anthropic.com/en/docs/claude-code/overview"};
    static const EngineNames codex{"codex", "Codex", "codex", "HALVO_CODEX_BIN",
                                   "https://github.com/openai/codex"};
    return kind == EngineKind::claude ? claude : codex;
}

std::optional<std::filesystem::path> managed_engine_exe(EngineKind kind) {
    if (auto v = platform::env_var("HALVO_MANAGED_ENGINES"); v && *v == "0") return std::nullopt;
    std::filesystem::path dir = managed_version_dir(kind);
    auto exe = dir / names_of(kind).program;
    if (!is_file(exe)) return std::nullopt;
    if (kind == EngineKind::codex && !is_file(dir / "codex-code-mode-host")) return std::nullopt;
    return exe;
}

std::optional<std::filesystem::path> find_engine_executable(EngineKind kind) {
    const auto& n = names_of(kind);
    if (auto v = platform::env_non_blank(n.override); v && is_file(*v))
        return std::filesystem::path(*v);
    if (auto managed = managed_engine_exe(kind)) return managed;
    if (auto on_path = machine::find_in_path(n.program)) return on_path;
    if (auto home = platform::home_folder()) {
        for (const char* folder : {".local/bin", ".npm-global/bin", ".local/share/pnpm"}) {
            auto candidate = *home / folder / n.program;
            if (is_executable_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

std::vector<std::string> engine_download_urls(EngineKind kind) {
    if (kind == EngineKind::codex)
        return {std::string("codex-") + kCodexTargetTriple + ".tar.gz",
                std::string("codex-code-mode-host-") + kCodexTargetTriple + ".tar.gz"};
    return {claude_release_base() + "/" + paths::pinned_engine_version(kind) + "/" +
            kClaudePlatform + "/claude"};
}

std::string managed_version_dir(EngineKind kind) {
    return paths::pinned_engine_dir(kind);
}

}  // namespace halvo::dispatch::engines
