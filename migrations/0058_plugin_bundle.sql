-- A named, versioned bundle of capabilities attached to a scope as one unit (kind "plugin" in
-- capability_attachment) and expanded into its members when a session starts.

create table plugin (
    id uuid default gen_random_uuid() primary key,
    workspace_id uuid not null references workspaces (id) on delete cascade,
    slug text not null,
    name text not null,
    version text not null default '0.1.0',
    description text not null default '',
    source text not null default 'local',
    created_at timestamptz not null default now(),
    unique (workspace_id, slug)
);

create table plugin_member (
    id uuid default gen_random_uuid() primary key,
    plugin_id uuid not null references plugin (id) on delete cascade,
    member_kind text not null,
    member_ref text not null,
    created_at timestamptz not null default now(),
    unique (plugin_id, member_kind, member_ref)
);

create index plugin_member_plugin_idx on plugin_member (plugin_id);
