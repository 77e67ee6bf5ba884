// Live-session refresh after capability changes.
#include "agent/live_session_refresh.hpp"

#include "cloud/session.hpp"
#include "core/best_effort.hpp"

namespace halvo::agent {

namespace {

void refresh(const context::AppContext& ctx, const db::Pool& pool, const Uuid& workspace) {
    auto fn = ctx.refresh_live_sessions.get();
    if (fn && *fn) (*fn)(pool, workspace);
}

}  // namespace

std::optional<Uuid> mcp_server_workspace_id(const db::Pool& pool, const Uuid& server_id) {
    auto row = pool.query_opt("select workspace_id from mcp_servers where id = $1", {server_id});
    if (!row) return std::nullopt;
    return row->uuid("workspace_id");
}

void refresh_org_live_sessions(const context::AppContext& ctx, const db::Pool& pool) {
    std::vector<Uuid> workspaces;
    try {
        auto access = ctx.cloud_session.get();
        if (!access) return;
        auto org = cloud::current_org_id(*access);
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
            refresh(ctx, pool, ws);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib", "refreshing the live sessions of a workspace");
        }
    }
}

void refresh_mcp_server_live_sessions(const context::AppContext& ctx, const db::Pool& pool,
                                      const Uuid& server_id) {
    try {
        if (auto ws = mcp_server_workspace_id(pool, server_id)) refresh(ctx, pool, *ws);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib", "refreshing the MCP server's live sessions");
    }
}

}  // namespace halvo::agent
