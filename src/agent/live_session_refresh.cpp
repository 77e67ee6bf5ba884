// Live-session refresh after capability changes.
#include "agent/live_session_refresh.hpp"

#include <mutex>

#include "cloud/session.hpp"
#include "core/best_effort.hpp"

namespace halvo::agent {

namespace {

std::mutex refresher_mu;
RefreshLiveSessions refresher;

void refresh(const db::Pool& pool, const Uuid& workspace) {
    RefreshLiveSessions fn;
    {
        std::lock_guard lk(refresher_mu);
        fn = refresher;
    }
    if (fn) fn(pool, workspace);
}

}  // namespace

void install_refresh_live_sessions(RefreshLiveSessions fn) {
    std::lock_guard lk(refresher_mu);
    refresher = std::move(fn);
}

std::optional<Uuid> mcp_server_workspace_id(const db::Pool& pool, const Uuid& server_id) {
    auto row = pool.query_opt("select workspace_id from mcp_servers where id = $1", {server_id});
    if (!row) return std::nullopt;
    return row->uuid("workspace_id");
}

void refresh_org_live_sessions(const db::Pool& pool) {
    std::vector<Uuid> workspaces;
    try {
        auto org = cloud::current_org_id();
        if (!org) return;
        for (const auto& row : pool.query(
                 "select w.id from workspaces w join organizations o on o.id = w.organization_id "
                 "where o.workos_org_id = $1",
                 {*org}))
            workspaces.push_back(row.uuid("id"));
    } catch (const std::exception&) {
        return;
    }
    for (const auto& ws : workspaces) {
        try {
            refresh(pool, ws);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib", "refreshing the live sessions of a workspace");
        }
    }
}

void refresh_mcp_server_live_sessions(const db::Pool& pool, const Uuid& server_id) {
    try {
        if (auto ws = mcp_server_workspace_id(pool, server_id)) refresh(pool, *ws);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib", "refreshing the MCP server's live sessions");
    }
}

}  // namespace halvo::agent
