-- The mention queue for busy channel threads: one row per (channel, thread root), dispatched again
-- when the running turn ends. The cloud's arbitration stays the exactly-once gate.

create table swallowed_channel_mentions (
    channel_id uuid not null,
    root_message_id uuid not null,
    home_project_id uuid not null,
    agent_id text,
    turn_id text not null,
    attempts int not null default 0,
    created_at timestamptz not null default now(),
    primary key (channel_id, root_message_id)
);
