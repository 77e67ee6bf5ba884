-- Agent threads keyed by ULID and their normalised transcripts (final events only, never deltas).
-- The engines keep the canonical conversation; credentials never land here.

create table agent_threads (
    id text primary key,
    project_id uuid not null,
    driver text not null default 'codex',
    external_thread_id text,
    title text not null default '',
    status text not null default 'idle',
    last_error text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create table agent_events (
    id bigserial primary key,
    thread_id text not null references agent_threads (id) on delete cascade,
    turn_id text,
    kind text not null,
    payload jsonb not null,
    created_at timestamptz not null default now()
);

create index agent_threads_project_idx on agent_threads (project_id, updated_at desc);

create index agent_events_thread_idx on agent_events (thread_id, id);
