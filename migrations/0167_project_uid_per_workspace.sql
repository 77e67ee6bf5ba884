-- The cloud gives the general channel of every organisation the same identity, so project_uid is
-- unique per workspace, not per machine.
drop index home_projects_project_uid_uq;
create unique index home_projects_workspace_uid_uq on home_projects (workspace_id, project_uid);
