// The link-safe recursive delete: descriptors all the way down (openat O_NOFOLLOW, fdopendir,
// unlinkat), so no link is ever followed, whatever changes on disk while the delete runs.
#include "platform/fs_remove.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/error.hpp"
#include "platform/fs.hpp"

namespace halvo::platform {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    // One message that carries the system's text: commands answer only the outermost one.
    throw Error("cannot " + what + " " + path + ": " + std::strerror(err));
}

// Removes the entry `name` of the folder open at `parent`; `label` names it in errors.
void remove_entry(int parent, const std::string& name, const std::string& label) {
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return;
    if (errno != EISDIR && errno != EPERM) fail("remove", label, errno);
    // A folder: opened without following a link; when it became a link meanwhile, unlink that.
    UniqueFd dir(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        if (errno == ENOENT) return;
        if (errno == ELOOP || errno == ENOTDIR) {
            if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return;
        }
        fail("open", label, errno);
    }
    int listed = ::dup(dir.get());
    if (listed < 0) fail("open", label, errno);
    DIR* d = ::fdopendir(listed);
    if (!d) {
        ::close(listed);
        fail("list", label, errno);
    }
    try {
        while (auto* e = ::readdir(d)) {
            const std::string child = e->d_name;
            if (child == "." || child == "..") continue;
            remove_entry(dir.get(), child, label + "/" + child);
        }
    } catch (...) {
        ::closedir(d);
        throw;
    }
    ::closedir(d);
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        fail("remove", label, errno);
}

}  // namespace

namespace {

// The folder holding root/rel, opened without following a link; empty with errno on failure.
UniqueFd open_parent(const std::filesystem::path& root, const std::filesystem::path& rel) {
    UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) fail("open", root.string(), errno);
    const auto parent = rel.parent_path();
    return parent.empty() ? UniqueFd(::dup(root_fd.get()))
                          : open_beneath(root_fd.get(), parent, O_RDONLY | O_DIRECTORY);
}

bool behind_link(int err) {
    return err == ELOOP || err == ENOTDIR || err == EXDEV;
}

}  // namespace

RemoveTreeResult remove_file_beneath(const std::filesystem::path& root,
                                     const std::filesystem::path& rel) {
    UniqueFd parent_fd = open_parent(root, rel);
    if (!parent_fd) {
        if (errno == ENOENT) return RemoveTreeResult::Missing;
        if (behind_link(errno)) return RemoveTreeResult::BehindLink;
        fail("open", (root / rel.parent_path()).string(), errno);
    }
    if (::unlinkat(parent_fd.get(), rel.filename().c_str(), 0) == 0)
        return RemoveTreeResult::Removed;
    if (errno == ENOENT) return RemoveTreeResult::Missing;
    fail("remove", (root / rel).string(), errno);
}

RemoveTreeResult remove_tree_beneath(const std::filesystem::path& root,
                                     const std::filesystem::path& rel) {
    UniqueFd parent_fd = open_parent(root, rel);
    if (!parent_fd) {
        if (errno == ENOENT) return RemoveTreeResult::Missing;
        if (behind_link(errno)) return RemoveTreeResult::BehindLink;
        fail("open", (root / rel.parent_path()).string(), errno);
    }
    const std::string name = rel.filename().string();
    struct stat st {};
    if (::fstatat(parent_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return RemoveTreeResult::Missing;
        fail("stat", (root / rel).string(), errno);
    }
    remove_entry(parent_fd.get(), name, (root / rel).string());
    return RemoveTreeResult::Removed;
}

}  // namespace halvo::platform
