// The rename that never replaces, as an error number.
#include "platform/fs_rename.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace halvo::platform {

int try_rename_no_replace(const std::filesystem::path& from,
                          const std::filesystem::path& to) noexcept {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
        0)
        return 0;
    return errno;
}

}  // namespace halvo::platform
