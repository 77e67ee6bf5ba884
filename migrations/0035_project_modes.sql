-- A referenced project is an external folder indexed in place: its own absolute root_path, no
-- repository, no sync, never written to. The same external path is one source per workspace.

alter table projects add column mode text not null default 'managed' check (mode in ('managed', 'referenced'));
alter table projects add column root_path text;

create unique index projects_referenced_root_key on projects (workspace_id, root_path) where mode = 'referenced';

-- A whole external source is a context reference with an empty path.

alter table project_contexts drop constraint project_contexts_kind_check;

alter table project_contexts add constraint project_contexts_kind_check check (kind in ('doc', 'folder', 'source'));
