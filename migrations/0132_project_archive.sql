-- The cloud's archive of a project channel; a Space whose project is in the cloud's trash.

alter table channel_cache add column archived_at timestamptz;

alter table projects drop constraint projects_access_lost_reason_check;

alter table projects add constraint projects_access_lost_reason_check check ((access_lost_at is null and access_lost_reason is null) or (access_lost_at is not null and access_lost_reason is not null and access_lost_reason in ('workspace-boundary', 'no-access', 'project-deleted')));
