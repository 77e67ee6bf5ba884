// `WatcherRegistry`: the application-wide table of running workspace watches, one per workspace,
// registered empty by the setup step and filled by the workspace context bootstrap.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "core/ids.hpp"

namespace halvo::watcher {

class WorkspaceWatch;

struct WatcherRegistry {
    std::mutex mu;
    std::map<Uuid, std::shared_ptr<WorkspaceWatch>> watches;

    bool contains(const Uuid& workspace_id) {
        std::lock_guard lk(mu);
        return watches.count(workspace_id) > 0;
    }
    // Registers the watch unless the workspace has one already; false then (the caller drops its
    // own watch and the registered one stays).
    bool insert(const Uuid& workspace_id, std::shared_ptr<WorkspaceWatch> watch) {
        std::lock_guard lk(mu);
        return watches.emplace(workspace_id, std::move(watch)).second;
    }
};

}  // namespace halvo::watcher
