// The guarded write below a root folder: per-path locks, the comparison with the expected bytes
// under the lock, and the landing through the atomic write of the folder opened without links.
#include "platform/fs_guarded.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "core/error.hpp"
#include "platform/fs.hpp"

namespace halvo::platform {
namespace fs = std::filesystem;

namespace {

// One lock per path written in this process. Entries nobody holds are dropped when the map grows,
// so a long session that writes many files keeps only the locks in use.
struct PathLocks {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<std::recursive_mutex>> locks;
};

PathLocks& path_locks() {
    static PathLocks* locks = new PathLocks();
    return *locks;
}

Error sys_error(const std::string& what, int err) {
    return Error(std::strerror(err)).context(what);
}

}  // namespace

PathWriteLock lock_path_for_write(const fs::path& full) {
    auto& all = path_locks();
    std::shared_ptr<std::recursive_mutex> lock;
    {
        std::lock_guard lk(all.mu);
        if (all.locks.size() > 1024)
            std::erase_if(all.locks, [](const auto& e) { return e.second.use_count() == 1; });
        auto& slot = all.locks[full.lexically_normal().string()];
        if (!slot) slot = std::make_shared<std::recursive_mutex>();
        lock = slot;
    }
    return PathWriteLock(std::move(lock));
}

std::optional<std::string> read_file_beneath(const fs::path& root, const fs::path& rel) {
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::nullopt;
    UniqueFd fd = open_beneath(dir.get(), rel, O_RDONLY | O_NONBLOCK);
    if (!fd) return std::nullopt;
    return read_regular_fd(fd.get());
}

GuardedWriteResult write_file_beneath(const fs::path& root, const fs::path& rel,
                                      std::string_view bytes, const GuardedWrite& opt) {
    const std::string label = (root / rel).string();
    const fs::path parent = rel.parent_path();
    const std::string name = rel.filename().string();
    if (rel.is_absolute() || name.empty() || name == "." || name == "..")
        throw sys_error("land " + label, EINVAL);

    UniqueFd dir;
    try {
        UniqueFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top) throw sys_error(root.string(), errno);
        dir = make_dirs_beneath(top.get(), parent);
    } catch (const Error& e) {
        throw Error(e.display()).context("create the folder for " + label);
    }

    auto held = lock_path_for_write(root / rel);
    struct stat st {};
    const bool present = ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (opt.create_only && present) return GuardedWriteResult::Exists;
    if (opt.expect) {
        UniqueFd now(
            ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        std::optional<std::string> current;
        if (now) current = read_regular_fd(now.get());
        if (!current || *current != *opt.expect) return GuardedWriteResult::Changed;
    }
    WriteOptions w;
    w.mode = present && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : opt.mode;
    w.exclusive = opt.create_only;
    w.temp_name = opt.temp_name;
    try {
        if (!write_file_atomic_at(dir.get(), name, bytes, w)) return GuardedWriteResult::Exists;
    } catch (const Error& e) {
        throw Error(e.display()).context("land " + label);
    }
    return GuardedWriteResult::Written;
}

}  // namespace halvo::platform
