// What the indexing needs from the subsystems around it, as interfaces that `app` wires: the sync
// trigger channel, the sync engine's held paths, the measure of what only this computer holds in a
// split folder, and the folder restore planner. Each has a plain stand-in until its owner lands.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "identity/identity.hpp"
#include "watcher/path_gates.hpp"

namespace halvo::watcher {

// The sync trigger channel: `request_sync` queues (Space id, trigger word); `touch_space_sync`
// sends the touch message that carries only a Space id, after a batch made a new commit.
class SyncTrigger {
  public:
    virtual ~SyncTrigger() = default;
    virtual void request_sync(const Uuid& space, std::string_view trigger) = 0;
    virtual void touch_space_sync(const Uuid& space) = 0;
};

// A trigger channel that keeps what was sent, in order (the stand-in until the sync scheduler
// listens, and what tests read).
class RecordingSyncTrigger : public SyncTrigger {
  public:
    struct Message {
        Uuid space;
        std::optional<std::string> trigger;  // none: a touch
        bool operator==(const Message&) const = default;
    };
    void request_sync(const Uuid& space, std::string_view trigger) override;
    void touch_space_sync(const Uuid& space) override;
    std::vector<Message> take();

  private:
    std::mutex mu_;
    std::vector<Message> sent_;
};

// The author of the indexing's commits: the local identity (its name and e-mail sign them).
using Author = identity::LocalUser;

// The services one indexing call runs with.
struct IndexContext {
    const db::Pool& pool;
    // None: the trigger channel is not open and touches are dropped without a word.
    std::shared_ptr<SyncTrigger> sync;
    // None: nothing is held.
    const HeldPaths* held = nullptr;
};

}  // namespace halvo::watcher
