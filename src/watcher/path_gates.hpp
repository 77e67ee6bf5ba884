// The small path tests of the indexing: regular file, links on the way, ignore rules, Python
// environment folders, the local-only gate, the staging filter and the sync engine's held paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "vault/blob_pointers.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::watcher {

using vault::kBlobPointerMaxBytes;
inline constexpr std::uint64_t kDigestThresholdBytes = 1'048'576;  // 1 MiB
inline constexpr std::uint64_t kMarkdownLimitBytes = vault::kMarkdownLocalOnlyBytes;
inline constexpr std::uint64_t kGeneralLimitBytes = vault::kFileLocalOnlyBytes;

// `is_regular_file` (also known as is_plain_file): the entry, read without following links, exists
// and is neither a folder nor a link (a link gets a debug line).
bool is_regular_file(const std::filesystem::path& full);

// `link_on_the_way`: the Space-relative text of the first link between the Space folder and `full`.
std::optional<std::string> link_on_the_way(const std::filesystem::path& space,
                                           const std::filesystem::path& full);
// `rel_link_on_the_way` (also known as symlink_on_path): a link on the way to space/rel.
bool rel_link_on_the_way(const std::filesystem::path& space, std::string_view rel);

// `is_ignored_file_name`: editor, office and download leftovers and system files; the vault's
// `is_transient_name`.
bool is_ignored_file_name(std::string_view name);
// `is_ignored_rel_path`: a tool folder on the way (".venv", "node_modules", ...) or an ignored
// name.
bool is_ignored_rel_path(std::string_view rel);
// `is_python_env_dir`: the folder holds a regular file "pyvenv.cfg" or "conda-meta/history".
bool is_python_env_dir(const std::filesystem::path& folder);
// `is_ignored_env_dir`: a folder strictly above `rel` is a Python environment.
bool is_ignored_env_dir(const std::filesystem::path& space, std::string_view rel);

// `local_only_gate`: the shared local-only reason, or "oversize" for a file over 25 MiB (not ".md")
// in a Space that does not synchronise with the cloud service.
std::optional<std::string> local_only_gate(std::string_view rel, std::uint64_t size,
                                           bool syncs_with_cloud);

// `kept_out_of_repository` (also known as staging_filter): whether a whole-folder staging leaves
// the path out of the repository's index.
bool kept_out_of_repository(const std::optional<std::filesystem::path>& space,
                            std::string_view rel);

// `first_path_component`: the first component as text; none for an empty path or invalid UTF-8.
std::optional<std::string> first_path_component(std::string_view path);

// `held_paths`: the sync engine's registry of the paths it converges right now, per Space. The
// sync engine owns the one instance and adds and removes paths; the indexing only reads it.
class HeldPaths {
  public:
    void hold(const Uuid& space, const std::string& rel);
    void release(const Uuid& space, const std::string& rel);
    // `is_path_held`: the Space's set holds exactly this text.
    bool is_held(const Uuid& space, std::string_view rel) const;

  private:
    mutable std::mutex mu_;
    std::map<Uuid, std::set<std::string, std::less<>>> held_;
};

}  // namespace halvo::watcher
