-- The one persistent thread every round of a heartbeat task runs on.
alter table heartbeat_state add column thread_id text;
