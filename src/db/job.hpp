// The server's tie to this process (the stand-in for a kill-on-close job): a handle that ends the
// server's processes when it is dropped. The parent-death signal covers our own crash.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/process.hpp"

namespace halvo::db {

// Owned, move-only. Dropping it kills the postmaster's process group and its descendants, unless
// that process has already gone (its pid and start time are checked, so a reused pid is spared).
class JobHandle {
  public:
    explicit JobHandle(platform::ProcessId process) : process_(process) {}
    JobHandle(JobHandle&& o) noexcept : process_(o.process_) { o.process_.reset(); }
    JobHandle& operator=(JobHandle&& o) noexcept;
    JobHandle(const JobHandle&) = delete;
    JobHandle& operator=(const JobHandle&) = delete;
    ~JobHandle() { close(); }

    // Ends the processes now (what dropping the handle does).
    void close();
    std::optional<platform::ProcessId> process() const { return process_; }

  private:
    std::optional<platform::ProcessId> process_;
};

// Ties the server named in postmaster.pid to this process: it must be the child we spawned (same
// pid and start time). Nothing, with a warning, when there is no postmaster.pid or it names
// another process.
std::optional<JobHandle> tie_postgres_to_job(const std::filesystem::path& data_dir,
                                             const std::optional<platform::ProcessId>& spawned);

}  // namespace halvo::db
