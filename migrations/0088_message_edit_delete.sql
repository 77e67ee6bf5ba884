-- An edit replaces content and edited_at by id.
alter table dm_messages add column edited_at timestamptz;
alter table channel_messages_cache add column edited_at timestamptz;
