-- A shipper sends only the signed-in person's rows.
alter table agent_usage_outbox add column owner_workos_user_id text;
alter table agent_audit_outbox add column owner_workos_user_id text;
