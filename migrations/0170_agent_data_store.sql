-- What this machine still owes the cloud's agent data store, surviving restarts; and the newest
-- sequence of that store applied here.

create table agent_data_pending (
    project_id uuid not null references projects (id) on delete cascade,
    rel_path text not null,
    written_at timestamptz not null,
    deleted boolean not null default false,
    first_seen_at timestamptz not null default now(),
    attempts integer not null default 0,
    next_attempt_at timestamptz,
    primary key (project_id, rel_path)
);

alter table projects add column agent_data_cursor bigint not null default 0;
