-- The durable identity of a home project that travels to the cloud. Rows made before it exist get
-- their id without hyphens.

alter table home_projects add column project_uid text;

update home_projects set project_uid = replace(id::text, '-', '') where project_uid is null;

alter table home_projects alter column project_uid set not null;

create unique index home_projects_project_uid_uq on home_projects (project_uid);
