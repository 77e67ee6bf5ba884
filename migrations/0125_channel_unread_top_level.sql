-- Unread counts only top-level messages past the read position, so reading a thread never leaves a
-- number on the channel.

alter table channel_cache add column unread bigint not null default 0;

alter table dm_channels add column unread bigint not null default 0;

update channel_cache c
set unread = (select count(*) from channel_messages_cache m
              where m.channel_id = c.id and m.reply_to is null and m.channel_seq > c.last_read_seq);

update dm_channels c
set unread = (select count(*) from dm_messages m
              where m.channel_id = c.id and m.reply_to is null and m.channel_seq > c.last_read_seq);
