-- The Home sidebar: custom sections, the membership and order of each item, and the manual order
-- of the sessions inside a home project.

create table home_sections (
    id uuid default gen_random_uuid() primary key,
    workspace_id uuid not null references workspaces (id) on delete cascade,
    name text not null,
    position int not null default 0
);

create table home_sidebar_order (
    workspace_id uuid not null references workspaces (id) on delete cascade,
    item_key text not null,
    section_id uuid references home_sections (id) on delete set null,
    position int not null default 0,
    primary key (workspace_id, item_key)
);

create table home_session_order (
    home_project_id uuid not null references home_projects (id) on delete cascade,
    thread_id text not null,
    position int not null default 0,
    primary key (home_project_id, thread_id)
);

alter table home_projects add column last_opened_at timestamptz;

create index home_sections_by_ws on home_sections (workspace_id);
