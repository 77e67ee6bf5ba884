-- Tabs pinned to the personal desk. A pin is a weak reference by (project_id, item_ref): a deleted
-- target leaves a stale pin that the interface tolerates.

create table myspace_pins (
    workspace_id uuid not null references workspaces (id) on delete cascade,
    item_key text not null,
    kind text not null check (kind in ('doc', 'collection', 'app')),
    project_id uuid,
    item_ref text not null,
    title text not null,
    created_at timestamptz not null default now(),
    unique (workspace_id, item_key)
);

create index myspace_pins_ws_idx on myspace_pins (workspace_id, created_at desc);
