// Command bodies: `list_files` on the interactive pool; `ensure_wiki_context` with its context on
// the interactive pool and the watcher step and background tasks on the background pool.
#include "watcher/commands.hpp"

#include "context/app_context.hpp"
#include "core/error.hpp"
#include "core/record.hpp"
#include "core/runtime.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "vault/file_rows.hpp"
#include "watcher/runtime.hpp"

namespace halvo::watcher {

namespace cmd {

std::string list_files(dispatch::Call& c) {
    auto project = dispatch::json_field<Uuid>(c, "projectId");
    const auto& pool = c.context().index.need(c)->pool;
    return rec::write(vault::list_indexed_files(pool, project));
}

std::string ensure_wiki_context(dispatch::Call& c) {
    auto org = dispatch::json_field<Uuid>(c, "organizationId");
    const auto& pool = c.context().index.need(c)->pool;
    auto services = watcher_services(c.app());
    WikiContext context;
    try {
        context = ensure_context(*c.context().cloud_session.need(c), pool, org, *services);
    } catch (Error& e) {
        // The answer is the failing step's own message, without its causes.
        throw Error(e.outermost());
    }
    const auto& app = c.app();
    db::Pool bg = pool;
    if (auto bg_state = c.context().background.get()) bg = bg_state->pool;
    ensure_workspace_watcher(app, bg, context.workspace_id);
    if (services->start_source_watchers) {
        auto start = services->start_source_watchers;
        auto ws = context.workspace_id;
        rt::spawn("start_source_watchers", [start, app, bg, ws] { start(app, bg, ws); });
    }
    if (services->converge_path_names) {
        auto converge = services->converge_path_names;
        auto ws = context.workspace_id;
        rt::spawn("converge_path_names", [converge, bg, ws] { converge(bg, ws); });
    }
    return write_wiki_context(context);
}

}  // namespace cmd

void register_commands(dispatch::Registry& registry) {
    registry.add("list_files", &cmd::list_files);
    registry.add("ensure_wiki_context", &cmd::ensure_wiki_context);
}

}  // namespace halvo::watcher
