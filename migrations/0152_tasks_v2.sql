-- Runs of the user's tasks parked on an approval elsewhere, fed by the event stream; and the switch
-- that lets this machine run other members' tasks (on by default).

create table task_run_waits (
    run_id text primary key,
    org_id text not null,
    task_id text not null,
    task_name text not null,
    request_id text not null,
    request_type text not null,
    command text,
    cwd text,
    reason text,
    question jsonb,
    runner_name text,
    runner_outdated boolean not null default false,
    home_project_id text,
    paused_at timestamptz not null
);

alter table user_prefs_cache add column run_teammate_tasks boolean not null default true;

create index task_run_waits_org_idx on task_run_waits (org_id, paused_at desc);
