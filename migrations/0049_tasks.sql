-- Binds a session to a cloud task run, whose transcript is streamed to the cloud.
alter table agent_threads add column task_run_id text;
