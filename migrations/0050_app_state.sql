-- Live state of durable HTML apps of a workspace.
create table app_state (
    workspace_id uuid not null references workspaces (id) on delete cascade,
    app_slug text not null,
    key text not null,
    value jsonb not null,
    updated_at timestamptz not null default now(),
    primary key (workspace_id, app_slug, key)
);
