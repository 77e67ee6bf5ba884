-- Servers built from a template server.

alter table mcp_servers add column template_ref text;

alter table project_tool_cache drop constraint project_tool_cache_kind_check;

alter table project_tool_cache add constraint project_tool_cache_kind_check check (kind in ('app', 'mcp', 'template_mcp'));

create index mcp_servers_template_ref_idx on mcp_servers (workspace_id, template_ref) where template_ref is not null;
