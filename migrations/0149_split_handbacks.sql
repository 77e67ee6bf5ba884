-- Folders a split of the General Space took off this machine, and where the files only this computer
-- had were kept.

create table split_handbacks (
    workspace_id uuid not null references workspaces (id) on delete cascade,
    dir text not null,
    project_id uuid not null,
    personal_id uuid not null,
    kept_at text not null,
    files integer not null default 0,
    at timestamptz not null default now(),
    dismissed_at timestamptz,
    primary key (workspace_id, dir)
);
