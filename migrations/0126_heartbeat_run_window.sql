-- What a round is about to consume, applied only when its turn completes.
alter table heartbeat_runs add column max_seen_seq bigint not null default 0;
alter table heartbeat_runs add column due_item_hashes jsonb not null default '[]'::jsonb;
