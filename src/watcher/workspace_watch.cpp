// The workspace watch: start, the notice filter (ignored names, paths outside the root, Python
// environments, the gone test of renames) and the coalescer slot with its restart.
#include "watcher/workspace_watch.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "health/health.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

auto watcher_log() {
    return log::get("halvo_lib::watcher");
}

constexpr std::array<std::string_view, 11> kIgnoredNames = {
    ".git",      ".venv",       ".next",       ".cache",       ".turbo",       ".DS_Store",
    "Thumbs.db", "__pycache__", "desktop.ini", "node_modules", ".pytest_cache"};

// The rename test: an entry with exactly this name (bytes) is in the parent folder.
bool gone_after_rename(const fs::path& path) {
    if (!path.has_filename() || !path.has_parent_path()) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) != 0;
    }
    const std::string want = path.filename().string();
    DIR* d = ::opendir(path.parent_path().c_str());
    if (!d) return true;
    bool found = false;
    while (dirent* e = ::readdir(d))
        if (want == e->d_name) {
            found = true;
            break;
        }
    ::closedir(d);
    return !found;
}

// The path relative to the root, component by component; none outside the root.
std::optional<std::string> strip_root(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;
        if (p == path.end() || *p != *r) return std::nullopt;
    }
    std::string rel;
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        if (!rel.empty()) rel += '/';
        rel += p->string();
    }
    if (rel.empty()) return std::nullopt;
    return rel;
}

}  // namespace

bool is_watch_ignored_name(std::string_view name) {
    for (auto n : kIgnoredNames)
        if (n == name) return true;
    return false;
}

bool is_watch_ignored_path(std::string_view rel) {
    std::size_t at = rel.find('/');
    while (at != std::string_view::npos) {
        std::size_t next = rel.find('/', at + 1);
        auto part = rel.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        if (is_watch_ignored_name(part)) return true;
        at = next;
    }
    return false;
}

WorkspaceWatch::WorkspaceWatch(std::shared_ptr<WatchContext> ctx,
                               std::unique_ptr<platform::RecursiveWatch> os)
    : ctx_(std::move(ctx)), os_(std::move(os)) {}

WorkspaceWatch::~WorkspaceWatch() {
    os_.reset();
    std::shared_ptr<WatchChannel> tx;
    {
        std::lock_guard lk(ctx_->slot.mu);
        tx = ctx_->slot.tx;
    }
    if (!tx) return;
    tx->close_sender();
    // The task applies what it holds; nothing it uses may go away before it ends. Dropped from
    // inside the task itself, it ends after its current step on its own.
    if (!tx->on_receiving_thread()) tx->wait_done();
}

std::shared_ptr<WatchChannel> spawn_coalescer(const CoalescerHooks& hooks) {
    auto channel = std::make_shared<WatchChannel>();
    rt::spawn("watcher_coalescer", [hooks, channel] {
        channel->mark_receiving();
        try {
            run_coalescer(hooks, *channel);
        } catch (...) {
            channel->close_receiver();
            channel->mark_done();
            throw;
        }
        channel->mark_done();
    });
    return channel;
}

std::unique_ptr<WorkspaceWatch> start_workspace_watch(const spaces::Workspace& workspace,
                                                      CoalescerHooks hooks) {
    auto ctx = std::make_shared<WatchContext>();
    ctx->workspace = workspace;
    ctx->root = fs::path(workspace.root_path).lexically_normal();
    if (!ctx->root.has_filename() && ctx->root.has_parent_path() &&
        ctx->root != ctx->root.root_path())
        ctx->root = ctx->root.parent_path();
    hooks.root = ctx->root;
    hooks.workspace_id = workspace.id;
    ctx->hooks = std::move(hooks);
    ctx->slot.tx = spawn_coalescer(ctx->hooks);
    try {
        // The callback holds the context weakly: the context owns nothing that owns the watch.
        std::weak_ptr<WatchContext> weak = ctx;
        auto os = std::make_unique<platform::RecursiveWatch>(
            [weak](const platform::FsWatchResult& r) {
                if (auto c = weak.lock()) on_fs_event(*c, r);
            },
            [](std::string_view rel) { return is_watch_ignored_path(rel); });
        os->watch(ctx->root);
        return std::make_unique<WorkspaceWatch>(ctx, std::move(os));
    } catch (...) {
        ctx->slot.tx->close_sender();
        ctx->slot.tx->wait_done();
        throw;
    }
}

void on_fs_event(WatchContext& ctx, const platform::FsWatchResult& result) {
    using Kind = platform::FsEvent::Kind;
    if (result.error) {
        watcher_log()->error("watcher: the OS event stream reported an error ({})", *result.error);
        send_to_coalescer(ctx, WatchMessage::lost("error delivery"));
        return;
    }
    if (!result.event) return;
    const auto& ev = *result.event;
    if (ev.rescan) send_to_coalescer(ctx, WatchMessage::lost("rescan advisory"));
    if (ev.kind == Kind::Other) return;
    for (const auto& path : ev.paths) {
        auto raw = strip_root(ctx.root, path);
        if (!raw) continue;
        std::string rel = text::nfc(text::utf8_lossy(*raw));
        if (is_watch_ignored_path(rel)) continue;
        if (vault::is_ignored_env_dir(ctx.root, rel)) continue;
        bool gone = false;
        if (ev.kind == Kind::Remove)
            gone = true;
        else if (ev.kind == Kind::RenameFrom || ev.kind == Kind::RenameTo)
            gone = gone_after_rename(path);
        // A folder that appears is walked by the watch, which reports its files one by one.
        if (ev.folder && !gone) continue;
        send_to_coalescer(ctx, WatchMessage::changed(std::move(rel), gone));
    }
}

void send_to_coalescer(WatchContext& ctx, WatchMessage message) {
    std::lock_guard lk(ctx.slot.mu);
    if (ctx.slot.tx && ctx.slot.tx->send(message)) return;
    watcher_log()->error(
        "watcher: the coalescer task of workspace {} is gone; restarting it and scheduling a "
        "reconcile",
        ctx.workspace.id.hyphenated());
    health::report_message("watcher coalescer died and was restarted", health::Level::error);
    health::record_health_signal("watcher_down", std::nullopt, nlohmann::json::object());
    auto fresh = spawn_coalescer(ctx.hooks);
    if (fresh->send(std::move(message))) fresh->send(WatchMessage::lost("coalescer restarted"));
    ctx.slot.tx = std::move(fresh);
}

}  // namespace halvo::watcher
