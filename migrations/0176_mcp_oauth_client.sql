-- The non-secret half of the user's own OAuth application for a remote server.
alter table mcp_servers add column oauth_client jsonb;
