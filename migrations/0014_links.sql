-- One row per double-bracket link: the graph for backlinks and retargeting. Links carry no foreign
-- keys to documents; a target may not exist yet.

create table links (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    src_doc_id text not null,
    raw_target text not null,
    dst_doc_id text,
    context text,
    created_at timestamptz not null default now()
);

create index links_by_dst on links (project_id, dst_doc_id);

create index links_by_src on links (project_id, src_doc_id);
