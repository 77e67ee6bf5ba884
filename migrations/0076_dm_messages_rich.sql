-- Same shape as channel messages, so one renderer serves both.
alter table dm_messages add column author_type text not null default 'human';
alter table dm_messages add column reply_to uuid;
alter table dm_messages add column state text not null default 'sent';
