-- Binds a session to a cloud channel turn, whose reply is streamed to the cloud.
alter table agent_threads add column cloud_turn_id text;
