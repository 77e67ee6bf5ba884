-- A thread reply that the channel also lists.
alter table channel_messages_cache add column broadcast boolean not null default false;
alter table dm_messages add column broadcast boolean not null default false;
