// The registry of watchers over referenced outside folders. Registered empty by the setup step; the
// referenced-sources subsystem fills it when it is built.
#pragma once

#include <mutex>

namespace halvo::sources {

struct SourceWatcherRegistry {
    std::mutex mu;
};

}  // namespace halvo::sources
