create index channel_messages_cache_thread_idx on channel_messages_cache (reply_to, channel_seq) where reply_to is not null;
