-- Superseded by capability_attachment.
drop table mcp_server_scopes;
drop table composio_app_scopes;
