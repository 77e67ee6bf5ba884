-- When the seven-day stall notification last fired, and the server's time of the last push it received.
alter table projects add column sync_notified_at timestamptz;
alter table projects add column remote_last_push_at timestamptz;
