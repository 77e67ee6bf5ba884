// Opening a path below a root folder without following links out of it (openat2 RESOLVE_BENEATH,
// with a component-wise O_NOFOLLOW walk for kernels that lack openat2).
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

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

}  // namespace halvo::platform
