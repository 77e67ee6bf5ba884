// Atomic writes and friends.
#include "platform/fs.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/error.hpp"
#include "core/ids.hpp"

namespace halvo::platform {
namespace {

[[noreturn]] void fail_errno(const std::string& what, const std::filesystem::path& p, int err) {
    throw Error(what + " " + p.string() + ": " + std::strerror(err));
}

void fsync_dir(const std::filesystem::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       const WriteOptions& opt) {
    auto dir = path.parent_path();
    std::string tmp_name = opt.temp_name
                               ? *opt.temp_name
                               : path.filename().string() + ".tmp." +
                                     random_text(8, "abcdefghijklmnopqrstuvwxyz0123456789");
    auto tmp = dir / tmp_name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, opt.mode);
    if (fd < 0) fail_errno("create", tmp, errno);
    ::fchmod(fd, opt.mode);
    std::size_t off = 0;
    while (off < bytes.size()) {
        auto n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            fail_errno("write", tmp, err);
        }
        off += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        fail_errno("sync", tmp, err);
    }
    ::close(fd);
    int rc = opt.exclusive ? static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, tmp.c_str(),
                                                        AT_FDCWD, path.c_str(), RENAME_NOREPLACE))
                           : ::rename(tmp.c_str(), path.c_str());
    if (rc != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        fail_errno(opt.exclusive && err == EEXIST ? "refuse to replace" : "replace", path, err);
    }
    fsync_dir(dir);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::optional<std::string> read_regular_fd(int fd, std::size_t cap) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        auto n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > cap) break;
    }
    return out;
}

void create_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error("create " + dir.string() + ": " + ec.message());
    if (::chmod(dir.c_str(), 0700) != 0) fail_errno("restrict", dir, errno);
}

void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) !=
        0)
        fail_errno("rename " + from.string() + " to", to, errno);
}

}  // namespace halvo::platform
