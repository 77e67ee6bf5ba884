// The application context: the services that commands, URL schemes and background tasks reach,
// built once by app, carried by the application (AppHandle::context(), dispatch::Call::context()).
#pragma once

// How to use it
//
//   // In a handler: the service, or the answer "command X needs the managed state `state`, which
//   // was never registered at start-up" when the application has not set it (yet).
//   #include "context/app_context.hpp"
//   std::string my_command(dispatch::Call& c) {
//       auto index = c.context().index.need(c);            // std::shared_ptr<db::AppState>
//       ...
//   }
//   // Where a missing service means "nothing to do": `if (auto t = ctx.preview_tokens.get())`.
//   // From an application handle (URL schemes, tasks): context::of(app) (nullptr when none).
//
//   // A new service: one Slot line below, with a forward declaration of its type; app sets it in
//   // its setup step (app/setup.cpp); a test builds its own AppContext and sets what it calls.
//
// Slots hold shared pointers to types their own modules define (declared below, never included
// here), so this module stays beneath every feature module while the slots stay typed.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ids.hpp"
#include "dispatch/call.hpp"
#include "shell/shell.hpp"

namespace halvo::db {
class Pool;
struct AppState;
struct BgPool;
struct EmbeddedServer;
}  // namespace halvo::db
namespace halvo::agent {
struct AgentManager;
}
namespace halvo::app {
struct Services;
}
namespace halvo::app_bridge {
class RecordSessionRegistry;
class ConfirmationRegistry;
}  // namespace halvo::app_bridge
namespace halvo::channels {
struct ChannelTurnRequest;
}
namespace halvo::cloud {
class SessionAccess;
}
namespace halvo::focus {
class FocusStore;
}
namespace halvo::instance {
class DeepLinks;
}
namespace halvo::platform {
class KeepAwake;
}
namespace halvo::schemes {
class PreviewTokens;
struct SchemeServices;
}  // namespace halvo::schemes
namespace halvo::signout {
struct SignOutServices;
}
namespace halvo::spaces {
struct StorageServices;
}
namespace halvo::sources {
struct SourceWatcherRegistry;
}
namespace halvo::updates {
struct UpdateServices;
}
namespace halvo::watcher {
struct WatcherRegistry;
struct WatcherServices;
}  // namespace halvo::watcher
namespace halvo::wiki {
struct DocServices;
}

namespace halvo::context {

// One service: none until set, then the same value for every reader on any thread.
template <class T>
class Slot {
  public:
    // `key` names the service in a command's "needs the managed state" answer.
    explicit Slot(const char* key) : key_(key) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    void set(std::shared_ptr<T> value) {
        std::lock_guard lk(mu_);
        value_ = std::move(value);
    }
    // Sets the value only when none is set; the value that holds either way.
    std::shared_ptr<T> set_if_unset(std::shared_ptr<T> value) {
        std::lock_guard lk(mu_);
        if (!value_) value_ = std::move(value);
        return value_;
    }
    std::shared_ptr<T> get() const {
        std::lock_guard lk(mu_);
        return value_;
    }
    // For a command: the service, or the call's answer that it was never registered.
    std::shared_ptr<T> need(const dispatch::Call& call) const {
        auto v = get();
        if (!v) throw dispatch::ArgError(dispatch::state_missing_text(call.name(), key_));
        return v;
    }
    const char* key() const { return key_; }

  private:
    const char* key_;
    mutable std::mutex mu_;
    std::shared_ptr<T> value_;
};

// The agents-in-channels module's turn for a queued channel mention: the local thread id when a
// new turn started here, none when the cloud reports an active turn; throws on any failure.
using RunChannelAgentTurn =
    std::function<std::optional<std::string>(const db::Pool&, const channels::ChannelTurnRequest&)>;
// The agent manager's marking of one workspace's live sessions as stale.
using RefreshLiveSessions = std::function<void(const db::Pool&, const Uuid& workspace_id)>;

class AppContext {
  public:
    AppContext() = default;
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Where every cloud call takes its bearer token: the stored sessions and their refresh.
    Slot<cloud::SessionAccess> cloud_session{"session_access"};
    // The local index: the interactive pool (set once the database is ready).
    Slot<db::AppState> index{"state"};
    // The background pool.
    Slot<db::BgPool> background{"bg_pool"};
    // Our own database server, when this run started one.
    Slot<db::EmbeddedServer> server{"embedded_server"};
    Slot<agent::AgentManager> agents{"manager"};
    // The process's one keep-awake power request, held while agent work or the Telegram link wants
    // it.
    Slot<platform::KeepAwake> keep_awake{"keep_awake"};
    Slot<schemes::PreviewTokens> preview_tokens{"tokens"};
    // What the URL schemes read of the Spaces.
    Slot<schemes::SchemeServices> scheme_services{"scheme_services"};
    Slot<focus::FocusStore> focus{"focus"};
    Slot<watcher::WatcherRegistry> watchers{"watchers"};
    // What the watcher needs of other subsystems (none: the watcher's stand-ins).
    Slot<watcher::WatcherServices> watcher_services{"watcher_services"};
    Slot<sources::SourceWatcherRegistry> source_watchers{"source_watchers"};
    Slot<instance::DeepLinks> deep_links{"deep_links"};
    // What the document store needs of sync and indexing (none: the store's stand-ins).
    Slot<wiki::DocServices> documents{"doc_services"};
    // What storage resolution asks of the project channels (none: every such service fails).
    Slot<spaces::StorageServices> storage{"storage_services"};

    // The application's own start-up hooks and roster entries (app's wiring; none: the defaults).
    Slot<app::Services> app_hooks{"app_hooks"};
    // The HTML app bridge's record sessions and pending confirmations.
    Slot<app_bridge::RecordSessionRegistry> record_sessions{"record_sessions"};
    Slot<app_bridge::ConfirmationRegistry> confirmations{"confirmations"};
    // The steps of other subsystems that sign-out runs (none: each is skipped).
    Slot<signout::SignOutServices> sign_out{"sign_out_services"};
    // What the update run leans on (none: the updater's defaults, no wind-down beyond the flags).
    Slot<updates::UpdateServices> updates{"update_services"};

    // Calls into modules above or beside their caller, wired by app (none: the caller skips).
    Slot<RunChannelAgentTurn> channel_agent_turn{"channel_agent_turn"};
    Slot<RefreshLiveSessions> refresh_live_sessions{"refresh_live_sessions"};
};

// The context an application was built with; nullptr for none (or an empty handle).
AppContext* of(const shell::AppHandle& app);

}  // namespace halvo::context
