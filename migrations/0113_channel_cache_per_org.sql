-- The project channel mirror is kept per organisation; it is emptied here and fetched again.

alter table channel_cache add column org_id text;

delete from channel_messages_cache;

delete from channel_cache;

alter table channel_cache alter column org_id set not null;

create index channel_cache_org_idx on channel_cache (org_id);
