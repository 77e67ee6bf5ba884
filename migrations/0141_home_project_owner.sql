-- The person who created a project that has no channel.
alter table home_projects add column owner_workos_user_id text;
