-- The task of a run, so a new terminal failure of the same task retires the earlier error cards.

alter table agent_threads add column task_id text;

create index agent_threads_task_id_idx on agent_threads (task_id) where task_id is not null;
