-- The cloud's message metadata as received.
alter table channel_messages_cache add column metadata jsonb;
