// After a tool change (Composio connection, user MCP server), the running agent sessions that could
// use it are marked stale, one workspace at a time, by the agent manager's `refresh_live_sessions`.
// Best-effort: these never fail their caller and report nothing.
#pragma once

#include <functional>

#include "context/app_context.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::agent {

// The agent manager's marking of one workspace's live sessions: the application context's
// `refresh_live_sessions` (none set: nothing is marked).
using RefreshLiveSessions = context::RefreshLiveSessions;

// Every local workspace of the signed-in organisation, one after another.
void refresh_org_live_sessions(const context::AppContext& ctx, const db::Pool& pool);
// The workspace that owns the user MCP server.
void refresh_mcp_server_live_sessions(const context::AppContext& ctx, const db::Pool& pool,
                                      const Uuid& server_id);

// `mcp_server_workspace_id`: the server's workspace, or none. (The MCP registry's lookup.)
std::optional<Uuid> mcp_server_workspace_id(const db::Pool& pool, const Uuid& server_id);

}  // namespace halvo::agent
