// Working-file blob ids through libgit2's create-from-disk, behind the link guard.
#include "blobs/disk_blob_ids.hpp"

#include <sys/stat.h>

#include "blobs/space_path.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/handles.hpp"

namespace halvo::blobs {
namespace fs = std::filesystem;

namespace {
std::string hex_of(const unsigned char* id) {
    return text::hex_lower(id, 20);
}
}  // namespace

std::optional<std::string> git_blob_id_of_file(git_repository* repo, const fs::path& space,
                                               const fs::path& path) {
    if (!std::holds_alternative<NoLink>(find_link_on_path(space, path))) return std::nullopt;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    git::ensure_init();
    git_oid oid;
    git::check(git_blob_create_from_disk(&oid, repo, path.c_str()));
    return hex_of(oid.id);
}

std::vector<DiskBlobIds> collect_disk_blob_ids(git_repository* repo, const fs::path& space,
                                               const std::vector<DiskBlobEntry>& entries) {
    std::vector<DiskBlobIds> out;
    for (const auto& e : entries) {
        DiskBlobIds r;
        r.rel_path = e.rel_path;
        if (e.second) r.second_recorded = hex_of(e.second->data());
        r.on_disk = git_blob_id_of_file(repo, space, space / e.rel_path);
        if (e.first) r.first_recorded = hex_of(e.first->data());
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace halvo::blobs
