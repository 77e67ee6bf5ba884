// The boot lock: at most one process per application data directory runs the application. An
// exclusive open-file-description lock on "kaddis.lock", held until the process ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace halvo::instance {

inline constexpr const char* kBootLockFile = "kaddis.lock";

enum class LockOutcome {
    primary,    // the lock is ours
    secondary,  // another process held it for the whole wait
    fail_open,  // the lock could not be tried; `reason` says why
};

struct LockAttempt {
    LockOutcome outcome = LockOutcome::fail_open;
    std::string reason;
    int fd = -1;  // the open lock file when primary (the caller keeps it open)
};

// Tries the lock every `retry` until `wait` has passed. Never throws.
LockAttempt try_boot_lock(const std::filesystem::path& lock_file,
                          std::chrono::milliseconds wait = std::chrono::seconds(2),
                          std::chrono::milliseconds retry = std::chrono::milliseconds(100));

// Creates the data directory (owner-only) and takes the lock in it. True when another process
// holds it (this one is a secondary); false when this process goes on as the primary, including
// when the lock could not be tried at all (reported on standard error and as a health signal).
bool take_boot_lock();

}  // namespace halvo::instance
