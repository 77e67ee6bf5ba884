// The HTML app bridge's in-memory registries: record sessions (a page's calls recorded while a
// session is open for its project and folder) and pending yes/no confirmations by request id.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"

namespace halvo::app_bridge {

struct RecordSession {
    std::string folder;
    Clock::MonoTime started_at;
    Clock::MonoTime last_activity_at;
    std::map<std::string, nlohmann::json> calls;  // at most kMaxRecordedCalls keys
    Uuid project_id;
    std::uint64_t in_flight = 0;
};

inline constexpr std::size_t kMaxRecordedCalls = 120;
inline constexpr std::chrono::seconds kRecordSessionLifetime{120};

// The folder of a Space-relative page path: the text before its last "/" when that "/" is not the
// first character; otherwise empty.
std::string record_folder_of(std::string_view page_path);

class RecordSessionRegistry {
  public:
    explicit RecordSessionRegistry(Clock& clock = system_clock()) : clock_(clock) {}

    // Drops sessions started 120 s or more ago and the page's earlier session, then opens a new
    // one under a fresh random id. Never fails.
    std::string start(const Uuid& project_id, std::string_view page_path);

    // Runs fn on the entry under the lock (the bridge's reads and changes); false when absent.
    template <class F>
    bool with_session(const std::string& id, F&& fn) {
        std::lock_guard lk(mu_);
        auto it = sessions_.find(id);
        if (it == sessions_.end()) return false;
        fn(it->second);
        return true;
    }
    std::optional<RecordSession> take(const std::string& id);
    bool contains(const std::string& id) const;
    std::size_t size() const;
    Clock& clock() { return clock_; }

  private:
    Clock& clock_;
    mutable std::mutex mu_;
    std::map<std::string, RecordSession> sessions_;
};

// The waiting side of a confirmation holds the same OneShot; true means yes.
using ConfirmationSlot = std::shared_ptr<rt::OneShot<bool>>;

class ConfirmationRegistry {
  public:
    // Registers a waiting side under the id, dropping one already there.
    void add(const std::string& request_id, ConfirmationSlot slot);
    // Drops a registration (the waiter gave up).
    void drop(const std::string& request_id);
    // Takes the entry out and sends the answer; an unknown id, or a waiter that is gone, is
    // ignored.
    void resolve(const std::string& request_id, bool ok);
    std::size_t size() const;

  private:
    mutable std::mutex mu_;
    std::map<std::string, ConfirmationSlot> pending_;
};

// The registries live in the application context (`record_sessions`, `confirmations`), set by app.

}  // namespace halvo::app_bridge
