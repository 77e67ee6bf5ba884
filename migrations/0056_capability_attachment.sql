-- The capability spine: every link of a capability to a scope is a row, the personal agent's
-- included. capability_ref is polymorphic, so it has no foreign key; an orphan resolves to nothing.

create table capability_attachment (
    id uuid default gen_random_uuid() primary key,
    workspace_id uuid not null references workspaces (id) on delete cascade,
    capability_kind text not null,
    capability_ref text not null,
    scope_kind text not null,
    scope_id uuid,
    state text not null default 'active',
    source text not null default 'human',
    created_at timestamptz not null default now(),
    unique (workspace_id, capability_kind, capability_ref, scope_kind, scope_id)
);

create index capability_attachment_scope_idx on capability_attachment (workspace_id, scope_kind, scope_id, state);

create index capability_attachment_ref_idx on capability_attachment (capability_kind, capability_ref);

insert into capability_attachment (workspace_id, capability_kind, capability_ref, scope_kind, scope_id)
select s.workspace_id, 'mcp', s.id::text, 'project', sc.home_project_id
from mcp_server_scopes sc
join mcp_servers s on s.id = sc.server_id
on conflict do nothing;

insert into capability_attachment (workspace_id, capability_kind, capability_ref, scope_kind, scope_id)
select workspace_id, 'app', app_slug, 'project', home_project_id
from composio_app_scopes
on conflict do nothing;

-- Every registered MCP server stays available to the personal agent.

insert into capability_attachment (workspace_id, capability_kind, capability_ref, scope_kind, scope_id)
select workspace_id, 'mcp', id::text, 'person', null
from mcp_servers;
