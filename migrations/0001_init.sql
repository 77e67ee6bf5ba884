-- The first schema: who uses this machine, the workspace roots, the Spaces under them and the files
-- the index knows. The Space folders stay the truth; these rows are derived from them.

create table users (
    id uuid default gen_random_uuid() primary key,
    name text not null,
    email text not null unique,
    created_at timestamptz not null default now()
);

create table workspaces (
    id uuid default gen_random_uuid() primary key,
    name text not null,
    root_path text not null unique,
    created_at timestamptz not null default now()
);

create table projects (
    id uuid default gen_random_uuid() primary key,
    workspace_id uuid not null references workspaces (id) on delete cascade,
    name text not null,
    slug text not null,
    created_at timestamptz not null default now(),
    unique (workspace_id, slug)
);

-- One row per file of a Space; the path is Space-relative as written.

create table files (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    rel_path text not null,
    content_hash text not null,
    last_commit text,
    updated_at timestamptz not null default now(),
    unique (project_id, rel_path)
);
