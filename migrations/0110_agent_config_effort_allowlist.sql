-- Default effort and the user's engine allow-list (copied from the cloud profile).
alter table agent_defaults add column effort text;
alter table agent_defaults add column allowed_drivers jsonb;
alter table project_agent_cache add column default_effort text;
