-- A way back from operations that rewrite many files: the head right before them. One point per
-- (Space, commit, kind), so a retried cycle that lands on the same head adds nothing.

create table restore_points (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    commit_sha text not null,
    kind text not null,
    rel_path text not null default '',
    files integer not null default 0,
    created_at timestamptz not null default now(),
    unique (project_id, commit_sha, kind)
);

create index restore_points_project_created_idx on restore_points (project_id, created_at desc);
