-- A project session is filed under a home project (a logical link, no foreign key). Each scope needs
-- its own id.

alter table agent_threads add column home_project_id uuid;

alter table agent_threads add constraint agent_threads_scope_chk check ((scope = 'project' and project_id is not null) or (scope = 'cohalvo' and workspace_id is not null));

create index agent_threads_home_active_idx on agent_threads (home_project_id, updated_at desc) where home_project_id is not null and archived_at is null;
