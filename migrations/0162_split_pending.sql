-- Project folders the split could not move yet, set aside while the rest keeps syncing; and why a
-- handed-back folder's files were kept.

create table split_pending (
    workspace_id uuid not null references workspaces (id) on delete cascade,
    general_id uuid not null references projects (id) on delete cascade,
    dir text not null,
    project_id uuid not null,
    project_uid text,
    reason text not null,
    locked_path text,
    detail text not null,
    baseline_commit text not null,
    removal_commit text not null,
    since timestamptz not null default now(),
    last_tried_at timestamptz not null default now(),
    attempts integer not null default 1,
    primary key (workspace_id, dir)
);

alter table split_handbacks add column reason text not null default 'not-member';
