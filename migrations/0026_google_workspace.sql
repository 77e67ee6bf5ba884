-- Null: not checked yet; empty text: a personal account; a domain: a Google Workspace account.
alter table google_accounts add column workspace_domain text;
