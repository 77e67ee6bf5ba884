-- A remote server connected with OAuth; its tokens live in the credential store.
alter table mcp_servers add column oauth boolean not null default false;
