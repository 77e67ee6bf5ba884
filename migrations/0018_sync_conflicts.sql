-- One row per path with an open conflict; conflicts are never written as markers into files. The
-- Space's pending_remote_head holds the fetched remote commit until every row is resolved.

create table sync_conflicts (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    rel_path text not null,
    base_oid text,
    ours_oid text,
    theirs_oid text,
    created_at timestamptz not null default now(),
    unique (project_id, rel_path)
);

alter table projects add column pending_remote_head text;
