-- Remote servers speak streamable HTTP at url with headers; they have no process, so no command.

alter table mcp_servers add column url text;
alter table mcp_servers add column headers jsonb not null default '[]';

alter table mcp_servers alter column command drop not null;

alter table mcp_servers drop constraint mcp_servers_type_check;

alter table mcp_servers add constraint mcp_servers_type_check check (type in ('local_stdio', 'remote_http'));
