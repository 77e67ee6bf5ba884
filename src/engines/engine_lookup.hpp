// Finding an agent engine's executable: the file named by its environment variable, the managed
// install of the pinned version, the PATH, then the usual install folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "paths/paths.hpp"

namespace halvo::engines {

// False when HALVO_MANAGED_ENGINES is exactly "0".
bool managed_engines_enabled();
// The managed install's executable of the kind ("claude" or "codex" in its pinned version folder),
// whether or not it exists.
std::filesystem::path managed_executable_path(paths::EngineKind kind);
// That executable when the install is complete (Codex needs its companion beside it) and managed
// engines are not switched off.
std::optional<std::filesystem::path> managed_executable(paths::EngineKind kind);
// The first executable file called `name` in a PATH folder.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// The engine's executable, or nothing. `default_name` is "claude" or "codex".
std::optional<std::filesystem::path> engine_search_dirs(const std::string& env_name,
                                                        const std::string& default_name);

}  // namespace halvo::engines
