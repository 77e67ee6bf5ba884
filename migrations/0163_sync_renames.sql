-- What the converge sweep renamed so a file could sync.

create table sync_renames (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    reason text not null default 'long-path',
    from_path text not null,
    to_path text not null,
    at timestamptz not null default now(),
    dismissed_at timestamptz
);

create index sync_renames_project_idx on sync_renames (project_id, at desc);
