// Pure and disk-reading helpers over Space-relative paths that the index, the scan, the moves and
// sync share: path kinds, agent data, local-only reasons, ignore rules and the Space file listing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace halvo::vault {

// A path with a part ".agents" whose file is not Markdown and not an app's page (index.html or
// app.openui two folders under an "apps" folder). Byte-exact, case-sensitive.
bool is_agent_data_path(std::string_view path);
// A part ".agents" or ".halvo", or a file named "AGENTS.md" at any depth.
bool is_agent_or_halvo_path(std::string_view path);
// &, <, > and the double quote as HTML entities (the ampersand first).
std::string html_escape(std::string_view text);

// A folder strictly containing the path (below root) holds a regular file "pyvenv.cfg" or
// "conda-meta/history" (links followed). False on any error.
bool is_ignored_env_dir(const std::filesystem::path& root, std::string_view path);
// The folder (Space-relative, possibly empty) holds a regular file "_collection.yaml".
bool is_collection_folder(const std::filesystem::path& root, std::string_view folder);

// The kind of a Space-relative path for the index. Also known as `VaultPathKind` and
// `vault_path_kind` (CollectionSchema, Record, View, Page, Other), and `classify_vault_path` for
// the function: one classification.
struct PathKind {
    enum class Kind { CollectionFile, MemberPage, ViewFile, Page, Other };
    Kind kind = Kind::Other;
    // The collection folder for the first three kinds ("" at the Space root).
    std::string folder;
    bool operator==(const PathKind&) const = default;
};
PathKind classify_path(const std::filesystem::path& space_folder, std::string_view path);

// Every file under the folder, relative to it with "/" between names, skipping the ignored and
// junk names, virtual environments, links and unreadable folders. Only names below the folder are
// tested, so a Space kept under a folder named ".cache" is listed. Never fails. (Also known as
// `list_folder_files`.)
std::vector<std::string> list_space_files(const std::filesystem::path& folder);
// The ignore rule of one name (a folder or a file) of list_space_files: the tool folders, then
// `is_transient_name`.
bool is_ignored_name(std::string_view name);
// One folder of the walk of list_space_files, in directory order: its regular files with their
// size and modification time (what their lstat read), and its folders to walk into. Ignored names,
// links and virtual environments are left out; an unreadable folder has no entries.
struct SpaceFolderEntry {
    std::string name;
    bool is_folder = false;
    std::uint64_t size = 0;
    std::int64_t mtime_us = 0;  // microseconds since 1970
};
std::vector<SpaceFolderEntry> read_space_folder(const std::filesystem::path& dir);
// `is_transient_name`: scratch and metadata file names (temporary, swap, partial download, office
// lock, thumbnail caches) that are never Space content. A name shorter than two bytes never is.
bool is_transient_name(std::string_view name);

// The size limits of shared files: Markdown (a path ending ".md") and every other file.
inline constexpr std::uint64_t kMarkdownLocalOnlyBytes = 26'214'400;  // 25 MiB
inline constexpr std::uint64_t kFileLocalOnlyBytes = 1'073'741'824;   // 1 GiB

// Why a file stays on this computer: "oversize", "secret", "agent-data" or "derived"; nothing when
// it is shared.
std::optional<std::string_view> local_only_reason(std::string_view path, std::uint64_t size);

// The landing's table of a Space's local-only files (path key to rel_path) and whether the Space
// syncs to the cloud service (remote kind "halvo").
struct KeptLocalMap {
    std::unordered_map<std::string, std::string> by_key;
    bool halvo_remote = true;
};
bool stays_local(const KeptLocalMap& kept, std::string_view path, std::uint64_t size);

// The LIKE pattern (escape "\") of everything strictly under a folder.
std::string escape_like_pattern(std::string_view folder);

// The path passes a symbolic link on disk (the last part included); the link's own path as
// spelled on disk is added to the Space's skipped-links list. (Also known as
// `record_symlink_on_path`.)
bool crosses_symlink(const std::filesystem::path& space_folder, std::string_view path);
// Adds a path to the skipped-links list (".git/kaddis-skipped-links", sorted, one per line).
// (`record_skipped_links` is this, once per path.)
void record_skipped_link(const std::filesystem::path& space_folder, const std::string& path);

}  // namespace halvo::vault
