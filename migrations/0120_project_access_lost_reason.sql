-- access_lost_at and access_lost_reason are both null or both set. Spaces retired so far were retired
-- at a workspace boundary.

alter table projects add column access_lost_reason text;

update projects set access_lost_reason = 'workspace-boundary' where access_lost_at is not null and access_lost_reason is null;

alter table projects add constraint projects_access_lost_reason_check check ((access_lost_at is null and access_lost_reason is null) or (access_lost_at is not null and access_lost_reason is not null and access_lost_reason in ('workspace-boundary', 'no-access')));

-- A home project whose channel belongs to a Space of kind "project" has a Space of its own.

update home_projects h
set visibility = 'private'
from channel_cache c
join projects p on p.id::text = c.space_project_id
where c.id = h.channel_id
  and p.space_kind = 'project'
  and h.visibility <> 'private';
