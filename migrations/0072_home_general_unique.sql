-- At most one home project named "general" per workspace: the oldest stays.

delete from home_projects h
using home_projects keep
where h.name = 'general'
  and keep.name = 'general'
  and keep.workspace_id = h.workspace_id
  and (keep.created_at, keep.id) < (h.created_at, h.id);

create unique index home_projects_general_uq on home_projects (workspace_id) where name = 'general';
