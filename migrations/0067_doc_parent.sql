-- Sub-pages: a child document records its parent, both by their stable ULIDs.

create table doc_parent (
    project_id uuid not null references projects (id) on delete cascade,
    child_doc_id text not null,
    parent_doc_id text not null,
    primary key (project_id, child_doc_id)
);

create index doc_parent_by_parent on doc_parent (project_id, parent_doc_id);
