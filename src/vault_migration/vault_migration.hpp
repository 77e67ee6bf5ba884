// The vault path migration run at every start before any window: the workspace root of earlier
// versions moves to the current one, a Personal Space stored as "wiki" becomes "personal", and the
// Claude Code session folders named after moved folders are renamed after their new paths.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "db/pool.hpp"

namespace halvo::vault_migration {

enum class MoveResult { source_absent, moved, both_present };

// Renames source to target when the target does not exist; throws halvo::Error when that fails.
MoveResult move_folder_if_free(const std::filesystem::path& source,
                               const std::filesystem::path& target);

// The folder's text followed by one separator: matching it selects roots strictly inside the
// folder.
std::string with_trailing_separator(const std::filesystem::path& folder);

// Every character that is not an ASCII letter or digit becomes "-" (one per character).
std::string session_folder_key(const std::filesystem::path& folder);

// Renames the session folders of `old_folder` (and of folders below it) after `new_folder`,
// merging into an existing target file by file. Returns the folders renamed plus the files moved.
std::size_t relink_agent_sessions(const std::filesystem::path& projects,
                                  const std::filesystem::path& old_folder,
                                  const std::filesystem::path& new_folder);

struct Places {
    std::filesystem::path legacy_root;   // the workspace root of earlier versions
    std::filesystem::path default_root;  // the current one
    bool base_overridden = false;        // HALVO_DATA_HOME set: the base step does nothing
    std::optional<std::filesystem::path> home;
};

// The three steps with explicit places; every failure is written to standard error and the next
// step runs. Never throws.
void run_vault_migration_in(const db::Pool& pool, const Places& places);

// The three steps with this machine's places.
void run_vault_migration(const db::Pool& pool);

}  // namespace halvo::vault_migration
