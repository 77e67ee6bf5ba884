-- The meeting-notes enhancer runs in the Space the meeting lives in.
alter table agent_threads drop constraint agent_threads_scope_check;
alter table agent_threads add constraint agent_threads_scope_check check (scope in ('project', 'cohalvo', 'meeting'));
alter table agent_threads drop constraint agent_threads_scope_chk;
alter table agent_threads add constraint agent_threads_scope_chk check ((scope = 'project' and project_id is not null) or (scope = 'cohalvo' and workspace_id is not null) or (scope = 'meeting' and project_id is not null));
