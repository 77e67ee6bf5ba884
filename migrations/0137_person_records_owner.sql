-- The person signed in when the row was written.
alter table agent_threads add column owner_workos_user_id text;
alter table meeting_sessions add column owner_workos_user_id text;
alter table dictation_history add column owner_workos_user_id text;
