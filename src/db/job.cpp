// The server's job handle: identity check against our spawned child, group kill on close.
// The parent-death signal of the spawned child covers our own crash; this covers a release.
#include "db/job.hpp"

#include "core/log.hpp"
#include "db/probes.hpp"
#include "platform/proc.hpp"

namespace halvo::db {

JobHandle& JobHandle::operator=(JobHandle&& o) noexcept {
    if (this != &o) {
        close();
        process_ = o.process_;
        o.process_.reset();
    }
    return *this;
}

void JobHandle::close() {
    if (!process_) return;
    auto p = *process_;
    process_.reset();
    platform::kill_process_group(p);
}

std::optional<JobHandle> tie_postgres_to_job(const std::filesystem::path& data_dir,
                                             const std::optional<platform::ProcessId>& spawned) {
    auto lg = log::get("halvo_lib::embedded_db::job");
    auto pid = read_postmaster_pid(data_dir);
    if (!pid) {
        lg->warn("no postmaster.pid after start; Postgres not tied to a Job Object");
        return std::nullopt;
    }
    if (!spawned || spawned->pid != *pid ||
        platform::process_start_ticks(*pid) != spawned->start_ticks) {
        lg->warn("postmaster pid {} refused the Job Object; continuing without", *pid);
        return std::nullopt;
    }
    lg->debug("embedded Postgres (pid {}) tied to this process via Job Object", *pid);
    return JobHandle(*spawned);
}

}  // namespace halvo::db
