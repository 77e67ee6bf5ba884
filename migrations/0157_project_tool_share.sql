-- A project's shared account: who shares it, what the project does not get, and the version of a
-- shared key. A person's own choice names the share it overrides.

alter table project_tool_cache add column share_id uuid;
alter table project_tool_cache add column share_by text;
alter table project_tool_cache add column share_by_name text;
alter table project_tool_cache add column share_connection_id text;
alter table project_tool_cache add column share_label text;
alter table project_tool_cache add column share_disabled_tools text[] not null default '{}';
alter table project_tool_cache add column share_read_only boolean not null default false;
alter table project_tool_cache add column share_version integer;
alter table project_tool_cache add column share_status text;
alter table project_tool_cache add column share_has_key boolean not null default false;

alter table composio_project_connection add column over_share uuid;

alter table mcp_servers add column share_ref uuid;
alter table mcp_servers add column share_version integer;

create index mcp_servers_share_ref_idx on mcp_servers (workspace_id, share_ref) where share_ref is not null;
