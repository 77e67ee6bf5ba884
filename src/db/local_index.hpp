// Bringing the local index up: an external database named by DATABASE_URL, or our own server
// (sweeps, guards, start with retries, job tie, database creation, both pools, migrations).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/locks.hpp"
#include "db/job.hpp"
#include "db/pool.hpp"
#include "db/server.hpp"
#include "db/sweep.hpp"

namespace halvo::db {

// A value behind a first-come lock that admits one holder at a time.
template <class T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    class Access {
      public:
        explicit Access(Guarded& g) : g_(&g) { g_->mu_.lock(); }
        Access(Access&& o) noexcept : g_(o.g_) { o.g_ = nullptr; }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        Access& operator=(Access&&) = delete;
        ~Access() {
            if (g_) g_->mu_.unlock();
        }
        T& operator*() { return g_->value_; }
        T* operator->() { return &g_->value_; }

      private:
        Guarded* g_;
    };
    Access lock() { return Access(*this); }

  private:
    TicketLock mu_;
    T value_;
};

// Our own server as the rest of the application reaches it (also known as EmbeddedPostgres).
struct EmbeddedServer {
    std::string url;  // holds the password: never log it
    std::filesystem::path data_dir;
    // The server's job handle (nothing when the tie failed); dropping it ends the server at once.
    // Declared before `server` so that a release stops the server cleanly first (recent commits
    // are flushed by the shutdown) and the job finds nothing left to kill.
    Guarded<std::optional<JobHandle>> job;
    // The runner's handle; the supervisor and the exit both go through this lock.
    Guarded<std::unique_ptr<PgServer>> server;
};
using EmbeddedPostgres = EmbeddedServer;

struct LocalIndex {
    Pool pool;
    Pool bg_pool;
    // Nothing when DATABASE_URL named an external database.
    std::shared_ptr<EmbeddedServer> embedded;
};

// Hooks for tests and tools; the defaults are the application's.
struct LocalIndexOptions {
    // The pauses between attempts (start and connect).
    Sleeper sleep = real_sleeper();
    // Adjusts the server settings before the start (another archive, a fixed port, ...).
    std::function<void(ServerSettings&)> adjust_settings;
};

inline constexpr const char* kIndexDatabase = "halvo";

// Brings the local index up under the application data directory. Throws halvo::Error whose
// chain is written for the user.
LocalIndex start_local_index(const std::filesystem::path& app_data_dir,
                             const LocalIndexOptions& options = {});

// The monotonic time the exit's stop measures its limit on (tests pass a manual one).
using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

// Stops the server at exit, waiting at most `limit` (the wait for the server lock included); logs
// a failure or time-out, never throws. A stop that runs out of time is dropped, never turned into
// a kill.
void stop_embedded_postgres(const std::shared_ptr<EmbeddedServer>& embedded,
                            std::chrono::milliseconds limit, MonotonicNow now = {});

}  // namespace halvo::db
