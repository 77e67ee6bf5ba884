-- Collection folders (a folder with _collection.yaml), their records and their view files.

create table collections (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    rel_path text not null,
    name text not null,
    schema jsonb not null,
    valid boolean not null default true,
    validation_errors jsonb not null default '[]',
    updated_at timestamptz not null default now(),
    unique (project_id, rel_path)
);

create table records (
    id uuid not null default gen_random_uuid() primary key,
    collection_id uuid not null references collections (id) on delete cascade,
    project_id uuid not null references projects (id) on delete cascade,
    rec_id text not null,
    rel_path text not null,
    data jsonb not null default '{}',
    updated_at timestamptz not null default now(),
    unique (collection_id, rec_id)
);

create table views (
    id uuid default gen_random_uuid() primary key,
    collection_id uuid not null references collections (id) on delete cascade,
    rel_path text not null,
    name text not null,
    type text not null,
    config jsonb not null,
    unique (collection_id, rel_path)
);

create index collections_by_project on collections (project_id);

create index records_by_collection on records (collection_id);
