-- A single file can be a context reference.
alter table project_contexts drop constraint project_contexts_kind_check;
alter table project_contexts add constraint project_contexts_kind_check check (kind in ('doc', 'folder', 'file', 'source'));
