create index dm_messages_thread_idx on dm_messages (reply_to, channel_seq) where reply_to is not null;
