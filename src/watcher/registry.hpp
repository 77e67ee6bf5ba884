// The registry of file-system watchers, one per workspace. Registered empty by the setup step; the
// watcher runtime fills it when it is built.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace halvo::watcher {

struct WatcherRegistry {
    std::mutex mu;
};

}  // namespace halvo::watcher
