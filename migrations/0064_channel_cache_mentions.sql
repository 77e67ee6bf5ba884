alter table channel_cache add column mentions bigint not null default 0;
