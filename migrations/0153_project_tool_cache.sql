-- The mirror of the tools the cloud holds for a project's agent; a remote server's site icon.

create table project_tool_cache (
    home_project_id uuid not null references home_projects (id) on delete cascade,
    kind text not null check (kind in ('app', 'mcp')),
    ref text not null,
    name text not null,
    icon text,
    primary key (home_project_id, kind, ref)
);

alter table mcp_servers add column icon text;
