-- Why a home project was lost, and by whom; null while the cloud has not been asked yet.

alter table home_projects add column access_lost_reason text;
alter table home_projects add column access_lost_by text;
alter table home_projects add column access_lost_by_me boolean;

alter table home_projects add constraint home_projects_access_lost_reason_check check (access_lost_reason is null or access_lost_reason in ('left', 'removed', 'deleted', 'revoked'));
