-- Skills linked to projects; the audience of a workspace skill.

alter table capability_attachment add column audience text;

alter table project_tool_cache drop constraint project_tool_cache_kind_check;

alter table project_tool_cache add constraint project_tool_cache_kind_check check (kind in ('app', 'mcp', 'template_mcp', 'skill'));
