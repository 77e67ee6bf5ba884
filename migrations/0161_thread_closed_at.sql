-- The person closed the session's tab; it stays in the history and keeps running.
alter table agent_threads add column closed_at timestamptz;
