-- Binds a home project to its cloud channel; null is a project that exists only on this machine.

alter table home_projects add column channel_id uuid;

create unique index home_projects_channel_uq on home_projects (channel_id) where channel_id is not null;
