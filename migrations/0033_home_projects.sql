-- A home project is a named set of context references into Space folders: no folder, repository or
-- sync of its own. A (Space, path) belongs to a home project at most once.

create table home_projects (
    id uuid default gen_random_uuid() primary key,
    workspace_id uuid not null references workspaces (id) on delete cascade,
    name text not null,
    created_at timestamptz not null default now()
);

create table project_contexts (
    id uuid default gen_random_uuid() primary key,
    home_project_id uuid not null references home_projects (id) on delete cascade,
    project_id uuid not null references projects (id) on delete cascade,
    rel_path text not null,
    kind text not null check (kind in ('doc', 'folder')),
    created_at timestamptz not null default now(),
    unique (home_project_id, project_id, rel_path)
);
