-- A link resolves in its own Space first, then in the others of this machine.

alter table links add column dst_project_id uuid references projects (id) on delete set null;

create index links_by_dst_any on links (dst_project_id, dst_doc_id);
