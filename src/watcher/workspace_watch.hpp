// The file-system watch of one workspace: the recursive watch of its root folder, the callback that
// filters and forwards its notices, and the slot through which they reach the coalescing task
// (restarted on the spot when it died).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/fs_watch.hpp"
#include "spaces/workspaces.hpp"
#include "watcher/coalescer.hpp"

namespace halvo::watcher {

// A name that the watch never forwards, nor watches below (tested on the names below a Space's
// folder only, so a workspace kept under a folder such as ".cache" is still watched).
bool is_watch_ignored_name(std::string_view name);
// The root-relative path ("/"-separated) has an ignored name below its first component.
bool is_watch_ignored_path(std::string_view rel);

// `CoalescerSlot`: the sending end of the workspace's coalescer channel; a restart replaces it.
struct CoalescerSlot {
    std::mutex mu;
    std::shared_ptr<WatchChannel> tx;
};

// What the callback of one workspace owns (`WatchContext`).
struct WatchContext {
    spaces::Workspace workspace;
    std::filesystem::path root;
    // The coalescer's hooks; a restart spawns a new task with the same ones.
    CoalescerHooks hooks;
    CoalescerSlot slot;
};

class WorkspaceWatch {
  public:
    WorkspaceWatch(std::shared_ptr<WatchContext> ctx, std::unique_ptr<platform::RecursiveWatch> os);
    // Ends the notices, then closes the channel: the coalescing task applies what it holds and
    // ends.
    ~WorkspaceWatch();
    const std::shared_ptr<WatchContext>& context() const { return ctx_; }

  private:
    std::shared_ptr<WatchContext> ctx_;
    std::unique_ptr<platform::RecursiveWatch> os_;
};

// Spawns a coalescing task on a new channel and gives the channel's sending end.
std::shared_ptr<WatchChannel> spawn_coalescer(const CoalescerHooks& hooks);

// `start_workspace_watch`: spawns the coalescer, then watches the workspace root recursively.
// Throws when the root cannot be watched (the coalescer then finds its channel closed and ends).
std::unique_ptr<WorkspaceWatch> start_workspace_watch(const spaces::Workspace& workspace,
                                                      CoalescerHooks hooks);

// `on_fs_event`: filters one notice and forwards its paths (or the loss) to the coalescer.
void on_fs_event(WatchContext& ctx, const platform::FsWatchResult& result);

// `send_to_coalescer`: hands one message over, restarting a dead coalescer (with a health signal
// and a reconcile request) without losing the message.
void send_to_coalescer(WatchContext& ctx, WatchMessage message);

}  // namespace halvo::watcher
