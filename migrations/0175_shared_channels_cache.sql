-- Shared channels: conversations this workspace shares with other workspaces.

alter table dm_channels add column kind text not null default 'dm';
alter table dm_channels add column title text;
alter table dm_channels add column orgs jsonb not null default '[]';
alter table dm_channels add column frozen_seq bigint;
alter table dm_channels add column host_deleted boolean not null default false;
alter table dm_channels add column archived_at timestamptz;
alter table dm_channels add column mentions bigint not null default 0;

create index dm_channels_org_kind_idx on dm_channels (org_id, kind);
