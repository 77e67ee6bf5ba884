// The bounded sync trigger queue.
#include "sync/trigger.hpp"

#include <deque>
#include <mutex>

#include "core/log.hpp"

namespace halvo::sync {
namespace {

struct Queue {
    std::mutex mu;
    std::deque<SyncTrigger> items;
};

Queue& queue() {
    static Queue q;
    return q;
}

void push(SyncTrigger t) {
    auto& q = queue();
    std::lock_guard lk(q.mu);
    // A request already waiting covers a second identical one.
    for (const auto& waiting : q.items)
        if (waiting == t) return;
    if (q.items.size() >= kSyncTriggerCapacity) {
        log::get("halvo_lib::sync")->debug("sync: trigger queue full; dropping the oldest request");
        q.items.pop_front();
    }
    q.items.push_back(std::move(t));
}

}  // namespace

void request_sync(const Uuid& project_id, std::string_view trigger) {
    push({project_id, std::string(trigger)});
}

void touch_sync(const Uuid& project_id) {
    push({project_id, {}});
}

std::optional<SyncTrigger> next_sync_trigger() {
    auto& q = queue();
    std::lock_guard lk(q.mu);
    if (q.items.empty()) return std::nullopt;
    auto t = std::move(q.items.front());
    q.items.pop_front();
    return t;
}

}  // namespace halvo::sync
