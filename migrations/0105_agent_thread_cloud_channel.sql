-- The cloud channel and thread of a cloud channel session (no foreign key: those rows live in the
-- cloud), so the sessions of a channel can be found again after reopening it.

alter table agent_threads add column cloud_channel_id uuid;
alter table agent_threads add column cloud_root_message_id uuid;

create index agent_threads_cloud_channel_idx on agent_threads (cloud_channel_id, id desc) where cloud_channel_id is not null;
