// The git blob ids of working files, for the pull's comparison of what is on disk with the versions
// a repository recorded.
#pragma once

#include <git2.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvo::blobs {

// `git_blob_id_of_file`: the 40-hex id of the file's bytes written as a blob into the repository's
// object database; nothing when the path is not a plain file below the Space folder reached
// without a link (a link, a folder, a missing file). Throws the repository's error.
std::optional<std::string> git_blob_id_of_file(git_repository* repo,
                                               const std::filesystem::path& space,
                                               const std::filesystem::path& path);

using ObjectId = std::array<unsigned char, 20>;

struct DiskBlobEntry {
    std::string rel_path;
    std::string unused;
    std::optional<ObjectId> first, second;
};

struct DiskBlobIds {
    std::string rel_path;
    std::optional<std::string> second_recorded;
    std::optional<std::string> on_disk;
    std::optional<std::string> first_recorded;
};

// `collect_disk_blob_ids`: one record per entry, in order; the first repository error ends it.
std::vector<DiskBlobIds> collect_disk_blob_ids(git_repository* repo,
                                               const std::filesystem::path& space,
                                               const std::vector<DiskBlobEntry>& entries);

}  // namespace halvo::blobs
