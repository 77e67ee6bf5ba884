-- MCP servers registered on this machine; a session sees only these. Secret values live in the
-- credential store under keys formed from the server's id; rows hold only names and flags.

create table mcp_servers (
    id uuid default gen_random_uuid() primary key,
    workspace_id uuid not null references workspaces (id) on delete cascade,
    type text not null default 'local_stdio' check (type in ('local_stdio')),
    name text not null,
    slug text not null,
    command text not null,
    args jsonb not null default '[]',
    env jsonb not null default '[]',
    cwd text,
    enabled boolean not null default true,
    last_status text,
    last_error text,
    created_by uuid,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create unique index mcp_servers_ws_slug_uq on mcp_servers (workspace_id, slug);

create index mcp_servers_ws_idx on mcp_servers (workspace_id, enabled);
