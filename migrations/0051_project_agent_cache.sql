-- Per home project, the cloud's configuration of its project agent, for offline reading.

create table project_agent_cache (
    home_project_id uuid primary key references home_projects (id) on delete cascade,
    space_project_id text,
    project_name text,
    name text not null default '',
    has_avatar boolean not null default false,
    default_driver text,
    default_model text,
    default_mode text not null default 'ask',
    updated_at timestamptz not null default now()
);
