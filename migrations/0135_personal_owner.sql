-- The person a Personal Space belongs to, written from facts only. Another person's Personal is
-- retired, not handed over.

alter table projects add column owner_workos_user_id text;

alter table projects drop constraint projects_access_lost_reason_check;

alter table projects add constraint projects_access_lost_reason_check check ((access_lost_at is null and access_lost_reason is null) or (access_lost_at is not null and access_lost_reason is not null and access_lost_reason in ('workspace-boundary', 'no-access', 'project-deleted', 'other-account')));
