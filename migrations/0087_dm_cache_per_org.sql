-- The conversation mirror is kept per organisation, and so is the event stream's cursor. The mirror
-- is disposable: it is emptied here and fetched again.

alter table dm_channels add column org_id text;

alter table dm_messages add column org_id text;

delete from dm_messages;

delete from dm_channels;

alter table dm_channels alter column org_id set not null;

alter table dm_messages alter column org_id set not null;

drop table dm_sync;

create table dm_sync (
    org_id text primary key,
    last_event_seq bigint not null default 0
);

create index dm_channels_org_idx on dm_channels (org_id);

create index dm_messages_org_idx on dm_messages (org_id);
