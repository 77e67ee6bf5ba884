-- The last successful tool listing and the deny-list enforced when a session starts.
alter table mcp_servers add column tools jsonb not null default '[]';
alter table mcp_servers add column disabled_tools jsonb not null default '[]';
