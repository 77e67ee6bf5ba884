// The recording sync trigger channel: the stand-in the sync scheduler replaces, and what tests
// read.
#include "watcher/services.hpp"

namespace halvo::watcher {

void RecordingSyncTrigger::request_sync(const Uuid& space, std::string_view trigger) {
    std::lock_guard lk(mu_);
    sent_.push_back({space, std::string(trigger)});
}

void RecordingSyncTrigger::touch_space_sync(const Uuid& space) {
    std::lock_guard lk(mu_);
    sent_.push_back({space, std::nullopt});
}

std::vector<RecordingSyncTrigger::Message> RecordingSyncTrigger::take() {
    std::lock_guard lk(mu_);
    return std::exchange(sent_, {});
}

}  // namespace halvo::watcher
