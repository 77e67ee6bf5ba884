// The walks of a Space repository's tree that sync and the attention feed make on a blocking
// thread: tracked files missing on disk, names Windows cannot hold, offloaded-file pointers, files
// absent from another tree or vanished from a merge, and the sample for the mass-delete question.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "git/handles.hpp"

namespace halvo::reindex {

struct MissingTrackedFiles {
    std::vector<std::string> missing;
    // The linked prefixes met, in byte order.
    std::set<std::string> linked_prefixes;
};

// `find_missing_tracked_files`: the files HEAD tracks at or under the listed paths that are not on
// disk (ignorable, unportable and agent-data paths dropped; paths behind a link reported as linked
// prefixes instead). `examined` counts every file looked at. Empty results for an unborn HEAD;
// throws "open the project repo" and a failed folder lookup.
MissingTrackedFiles find_missing_tracked_files(const std::filesystem::path& space_folder,
                                               const std::vector<std::string>& paths,
                                               std::atomic<std::uint64_t>& examined);

// `unportable_name_visitor`: the files with a component Windows cannot hold.
std::vector<std::string> unportable_paths(const git_tree* tree);

struct PointerFile {
    std::string path, sha256;
    std::uint64_t size = 0;
};
// `pointer_file_visitor`: the files whose content is a blob pointer, with the pointer's digest.
std::vector<PointerFile> pointer_files(git_repository* repo, const git_tree* tree);
// `folder_pointer_visitor`: the same under `prefix` (paths "prefix/..."), with the pointer's bytes.
std::vector<std::pair<std::string, std::string>> folder_pointers(git_repository* repo,
                                                                 const git_tree* tree,
                                                                 const std::string& prefix);

// `absent_file_visitor`: the NFC paths of files of `tree` that `other` lacks (by path key).
std::vector<std::string> absent_files(git_repository* repo, const git_tree* tree,
                                      const git_tree* other);

// `vanished_file_visitor`: the NFC paths of files whose key is in neither key set, each key once.
std::vector<std::pair<std::string, bool>> vanished_files(
    git_repository* repo, const git_tree* tree, const std::unordered_set<std::string>& keys_a,
    const std::unordered_set<std::string>& keys_b);

// `missing_on_disk_visitor`: at most 200 NFC paths of files not on disk that one of `others`
// holds.
std::vector<std::string> missing_on_disk(git_repository* repo, const git_tree* tree,
                                         const std::filesystem::path& space_folder,
                                         const std::vector<const git_tree*>& others);

}  // namespace halvo::reindex
