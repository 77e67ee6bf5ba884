-- Which home projects may use an MCP server.
create table mcp_server_scopes (
    server_id uuid not null references mcp_servers (id) on delete cascade,
    home_project_id uuid not null references home_projects (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (server_id, home_project_id)
);
