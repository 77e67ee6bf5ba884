// The notice check: one background task asks the cloud at start, every 30 minutes and 2 s after a
// wake-up, replaces the notice cache in one transaction, tells the front end when the set of
// notices changed, and then delivers the owed receipts.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "cloud/session.hpp"
#include "core/cancel.hpp"
#include "core/clock.hpp"
#include "notices/notices.hpp"

namespace halvo::db {
class Pool;
}
namespace halvo::shell {
class AppHandle;
}

namespace halvo::notices {

// `notice_check_kick`: a wake-up with one stored permit. Signals while nobody waits are kept as
// one permit, however many arrive; the next wait then ends at once.
class NoticeKick {
  public:
    void signal();
    // Waits on the clock for `d`, until a signal, or until the token is cancelled. True when a
    // signal ended the wait (its permit is taken).
    bool wait(Clock& clock, std::chrono::nanoseconds d, const CancellationToken& token);

  private:
    std::mutex mu_;
    bool permit_ = false;
    std::optional<CancellationToken> waiter_;
};

// The process-wide kick that the live chat stream signals.
NoticeKick& notice_check_kick();

struct NoticeCheckConfig {
    std::chrono::seconds period{1800};
    std::chrono::seconds after_kick{2};
    std::chrono::milliseconds limit{10'000};
};

// `store_check_answer`: replaces the cache with the notices in one transaction; true when the
// sorted set of ids differs from what was cached. Throws the database error (nothing stored).
bool store_check_answer(const db::Pool& pool, const std::vector<WireNotice>& notices);

// One round: nothing when no organisation is signed in; otherwise the check request within the
// limit, the store, the event (through `changed`), then the receipts. Never fails.
void run_notice_round(cloud::SessionAccess& access, const db::Pool& pool,
                      const std::function<void()>& changed, const NoticeCheckConfig& config = {});

// `poll_server_notices`: rounds and waits until the token is cancelled.
void poll_server_notices(const shell::AppHandle& app, cloud::SessionAccess& access,
                         const db::Pool& bg_pool, Clock& clock, NoticeKick& kick,
                         const CancellationToken& token, const NoticeCheckConfig& config = {});

}  // namespace halvo::notices
