-- "public" anchors the channel to the organisation's shared Space, "private" gets a Space of its own.
alter table home_projects add column visibility text not null default 'public' check (visibility in ('public', 'private'));
alter table channel_cache add column visibility text;
