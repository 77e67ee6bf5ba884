// Boot lock. Open-file-description locks (F_OFD_SETLK) belong to the open file, like a Windows
// lock on a handle: closing some other descriptor of the same file elsewhere in the process cannot
// drop them, and two opens in one process exclude each other (which the tests rely on).
#include "instance/boot_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/best_effort.hpp"
#include "health/health.hpp"
#include "paths/paths.hpp"
#include "platform/fs.hpp"

namespace halvo::instance {
namespace {

// The once-only slot for the primary's lock file; never closed.
std::atomic<int> held_lock_fd{-1};

int lock_whole_file(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // to the end of the file, however it grows
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A kernel without open-file-description locks: the per-process kind.
    return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : errno;
}

}  // namespace

LockAttempt try_boot_lock(const std::filesystem::path& lock_file, std::chrono::milliseconds wait,
                          std::chrono::milliseconds retry) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return {LockOutcome::fail_open, std::string("open failed: ") + std::strerror(errno),
                    -1};
        int err = lock_whole_file(fd);
        if (err == 0) return {LockOutcome::primary, {}, fd};
        ::close(fd);
        if (err != EAGAIN && err != EACCES)
            return {LockOutcome::fail_open, std::string("lock failed: ") + std::strerror(err), -1};
        if (std::chrono::steady_clock::now() >= deadline) return {LockOutcome::secondary, {}, -1};
        std::this_thread::sleep_for(retry);
    }
}

bool take_boot_lock() {
    auto dir = paths::app_data_dir_or_die();
    try {
        // Sessions, tokens and the hand-over socket live here: owner-only.
        platform::create_private_dir(dir);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::instance", "creating the application data folder");
    }
    auto attempt = try_boot_lock(dir / kBootLockFile);
    switch (attempt.outcome) {
        case LockOutcome::primary: {
            int expected = -1;
            if (!held_lock_fd.compare_exchange_strong(expected, attempt.fd)) ::close(attempt.fd);
            return false;
        }
        case LockOutcome::secondary:
            return true;
        case LockOutcome::fail_open:
            break;
    }
    std::fprintf(stderr, "halvo: boot lock unavailable (%s); proceeding as primary\n",
                 attempt.reason.c_str());
    std::fflush(stderr);
    health::record_health_signal("boot_lock_unavailable", std::nullopt,
                                 nlohmann::json{{"reason", attempt.reason}});
    return false;
}

}  // namespace halvo::instance
