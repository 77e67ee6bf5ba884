// The gates a walk of a Space repository's tree applies to each entry: Python environment folders,
// names Windows cannot hold, paths behind a symbolic link in the Space folder, and the lookup of
// an entry by its path key.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/handles.hpp"

namespace halvo::reindex {

// `is_portable_name` (also known as `invalid_name_char_at`, negated): Windows can hold the name.
bool is_portable_name(std::string_view name);

// `is_python_env_tree`: the entry is a folder whose tree holds a file "pyvenv.cfg" or
// "conda-meta/history". A failed lookup answers no.
bool is_python_env_tree(git_repository* repo, const git_tree_entry* entry);

// `SymlinkProbe`: the prefixes of one Space folder found to be links or plain, each looked at on
// disk at most once. Owned by one task.
class SymlinkProbe {
  public:
    explicit SymlinkProbe(std::filesystem::path space_folder) : folder_(std::move(space_folder)) {}
    // `linked_prefix_of`: the first prefix of the path (the whole path included) that is a
    // symbolic link in the Space folder; none when none is, or a prefix is not on disk.
    std::optional<std::string> linked_prefix_of(std::string_view path);

  private:
    std::filesystem::path folder_;
    std::set<std::string, std::less<>> linked_, plain_;
};

// `tree_entry_by_key`: the entry at `path` in `tree`, each component matched by its path key
// (lower-cased NFC); none when a component is missing.
git::TreeEntry tree_entry_by_key(git_repository* repo, const git_tree* tree, std::string_view path);

// `path_taken_in_plan`: the free-name test of a merge's clean-side landing. A path is taken when
// the tree holds it by path key, the merge's index holds exactly it at stage 0, or one of the
// planned paths is exactly it (bytes). The pointers are the caller's and outlive each call.
class PathTakenInPlan {
  public:
    PathTakenInPlan(git_repository* repo, const git_tree* tree, git_index* index,
                    const std::vector<std::string>* planned)
        : repo_(repo), tree_(tree), index_(index), planned_(planned) {}
    bool operator()(std::string_view path) const;

  private:
    git_repository* repo_;
    const git_tree* tree_;
    git_index* index_;
    const std::vector<std::string>* planned_;
};

}  // namespace halvo::reindex
