-- One row per prose document (a .md file), one to one with its files row. doc_id is the ULID of the
-- front matter and survives renames.

create table pages (
    id uuid default gen_random_uuid() primary key,
    file_id uuid not null references files (id) on delete cascade,
    project_id uuid not null references projects (id) on delete cascade,
    doc_id text not null,
    rel_path text not null,
    title text,
    updated_at timestamptz not null default now(),
    unique (project_id, doc_id),
    unique (file_id)
);

create index pages_by_project on pages (project_id);
