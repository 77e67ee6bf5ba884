-- A mirror may hold gaps until the first catch-up has asked the cloud about each of them.
alter table dm_channels add column mirror_verified boolean not null default false;
alter table channel_cache add column mirror_verified boolean not null default false;
