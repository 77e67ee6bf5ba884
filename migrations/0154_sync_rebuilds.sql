-- What an automatic rebuild of a Space's local copy did, so the Inbox can say so.

create table sync_rebuilds (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    reason text not null,
    restored jsonb not null default '[]'::jsonb,
    files_indexed integer not null default 0,
    at timestamptz not null default now(),
    dismissed_at timestamptz
);

create index sync_rebuilds_project_idx on sync_rebuilds (project_id, at desc);
