-- Sessions are scoped: "project" (a Space's folder is the working directory) or "cohalvo" (the
-- personal workspace-wide agent, no project). archived_at takes a thread out of the active history.

alter table agent_threads add column scope text not null default 'project' check (scope in ('project', 'cohalvo'));
alter table agent_threads add column workspace_id uuid;
alter table agent_threads add column archived_at timestamptz;

alter table agent_threads alter column project_id drop not null;

create index agent_threads_cohalvo_idx on agent_threads (workspace_id, updated_at desc) where scope = 'cohalvo';

create index agent_threads_project_active_idx on agent_threads (project_id, updated_at desc) where scope = 'project' and channel_id is null and archived_at is null;
