// Opening a path below a root folder without following links out of it (openat2 RESOLVE_BENEATH,
// with a component-wise O_NOFOLLOW walk for kernels that lack openat2).
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/ids.hpp"
#include "platform/fs.hpp"

namespace halvo::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

UniqueFd walk_nofollow(int root_fd, const std::vector<std::string>& parts, int flags) {
    UniqueFd dir;
    int at = root_fd;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        int fd = ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return UniqueFd();
        dir = UniqueFd(fd);
        at = dir.get();
    }
    return UniqueFd(::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

UniqueFd open_beneath(int root_fd, const std::filesystem::path& rel, int flags) {
    std::vector<std::string> parts;
    if (rel.empty() || rel.is_absolute()) {
        errno = EINVAL;
        return UniqueFd();
    }
    for (const auto& part : rel) {
        auto s = part.string();
        if (s.empty()) continue;  // a trailing separator
        if (s == "." || s == "..") {
            errno = EINVAL;
            return UniqueFd();
        }
        parts.push_back(std::move(s));
    }
    if (parts.empty()) {
        errno = EINVAL;
        return UniqueFd();
    }
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root_fd, rel.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno != ENOSYS && errno != EPERM) return UniqueFd();
    // No openat2 (old kernel, or a seccomp filter that refuses it): walk the components.
    return walk_nofollow(root_fd, parts, flags);
}

UniqueFd make_dirs_beneath(int root_fd, const std::filesystem::path& rel) {
    auto fail = [&](const char* what, int err) -> UniqueFd {
        throw Error(std::string(what) + " " + rel.string() + ": " + std::strerror(err));
    };
    UniqueFd dir(::openat(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail("open", errno);
    if (rel.is_absolute()) return fail("create", EINVAL);
    for (const auto& part : rel) {
        auto name = part.string();
        if (name.empty()) continue;
        if (name == "." || name == "..") return fail("create", EINVAL);
        if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
            return fail("create", errno);
        UniqueFd next(
            ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // ELOOP or ENOTDIR: a link or a file stands where a folder belongs.
        if (!next) return fail("open", errno);
        dir = std::move(next);
    }
    return dir;
}

bool write_file_atomic_at(int dir_fd, const std::string& name, std::string_view bytes,
                          const WriteOptions& opt) {
    auto fail = [&](const char* what, int err) {
        throw Error(std::string(what) + " " + name + ": " + std::strerror(err));
    };
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        fail("write", EINVAL);
    std::string tmp = opt.temp_name
                          ? *opt.temp_name
                          : name + ".tmp." + random_text(8, "abcdefghijklmnopqrstuvwxyz0123456789");
    int fd = ::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      opt.mode);
    if (fd < 0) fail("create", errno);
    auto drop = [&](const char* what, int err) {
        ::unlinkat(dir_fd, tmp.c_str(), 0);
        fail(what, err);
    };
    {
        UniqueFd file(fd);
        ::fchmod(file.get(), opt.mode);
        std::size_t off = 0;
        while (off < bytes.size()) {
            auto n = ::write(file.get(), bytes.data() + off, bytes.size() - off);
            if (n < 0) {
                if (errno == EINTR) continue;
                drop("write", errno);
            }
            off += static_cast<std::size_t>(n);
        }
        if (::fsync(file.get()) != 0) drop("sync", errno);
    }
    int rc = opt.exclusive ? static_cast<int>(::syscall(SYS_renameat2, dir_fd, tmp.c_str(), dir_fd,
                                                        name.c_str(), RENAME_NOREPLACE))
                           : ::renameat(dir_fd, tmp.c_str(), dir_fd, name.c_str());
    if (rc != 0) {
        int err = errno;
        ::unlinkat(dir_fd, tmp.c_str(), 0);
        if (opt.exclusive && err == EEXIST) return false;
        fail("replace", err);
    }
    ::fsync(dir_fd);
    return true;
}

}  // namespace halvo::platform
