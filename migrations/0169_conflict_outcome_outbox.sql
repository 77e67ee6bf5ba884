-- How each card of a head-decided conflict ended, until the cloud has heard it. No foreign key: a
-- Space removed before the sending still owes its answer.

create table conflict_outcome_outbox (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null,
    rel_path text not null,
    copy_rel_path text,
    resolution text not null check (resolution in ('keep_mine', 'take_theirs', 'merged', 'settled_elsewhere')),
    mine_at text,
    card_open_ms bigint,
    resolved_at timestamptz not null default now(),
    synced_at timestamptz
);

create index conflict_outcome_outbox_pending_idx on conflict_outcome_outbox (resolved_at) where synced_at is null;
