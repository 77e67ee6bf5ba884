-- Notification preferences and Do Not Disturb per organisation, and the per-conversation setting.

create table user_prefs_cache (
    org_id text primary key,
    dnd boolean not null default false,
    notification_prefs jsonb,
    updated_at timestamptz not null default now()
);

alter table channel_cache add column notify_level text;
alter table channel_cache add column muted_until timestamptz;

alter table dm_channels add column notify_level text;
alter table dm_channels add column muted_until timestamptz;
