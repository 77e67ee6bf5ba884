// Where the two agent engines (Claude Code and Codex) are on this machine: the override variable,
// the managed copy of the pinned build, the PATH and the package managers' folders; and where the
// pinned builds come from. (The managed engine install module's lookups, kept with the commands
// that first needed them.)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "paths/paths.hpp"

namespace halvo::dispatch::engines {

using paths::EngineKind;

struct EngineNames {
    const char* kind;      // "claudeCode" / "codex"
    const char* label;     // "Claude Code" / "Codex"
    const char* program;   // "claude" / "codex"
    const char* override;  // "HALVO_CLAUDE_BIN" / "HALVO_CODEX_BIN"
    const char* docs_url;
};
const EngineNames& names_of(EngineKind kind);

// `find_engine_executable`: the override when it names an existing file, else the managed copy,
// else the PATH, else the package managers' folders in the home folder.
std::optional<std::filesystem::path> find_engine_executable(EngineKind kind);

// `managed_engine_exe`: the executable of the pinned build's managed copy when it is in place (for
// Codex its helper too); none when HALVO_MANAGED_ENGINES is "0".
std::optional<std::filesystem::path> managed_engine_exe(EngineKind kind);

// `engine_download_urls`: Codex's two release asset names, Claude Code's one address.
std::vector<std::string> engine_download_urls(EngineKind kind);

// `managed_version_dir`: the folder of the pinned build's managed copy, existing or not.
std::string managed_version_dir(EngineKind kind);

}  // namespace halvo::dispatch::engines

namespace halvo::dispatch {
// A text in single quotes for the POSIX shell, an inner quote written '\''.
std::string shell_single_quote(std::string_view s);
// The sign-in script run in the terminal window: the engine's `auth login` with its updater off,
// then the closing line in the user's language.
std::string claude_sign_in_script(const std::string& exe, bool portuguese);
}  // namespace halvo::dispatch
