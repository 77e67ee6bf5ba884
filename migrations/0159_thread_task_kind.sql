-- The cloud task's kind, so routine runs stay out of the Sessions list unless they wait or failed.

alter table agent_threads add column task_kind text;

update agent_threads t
set task_kind = case
        when t.title = 'Knowledge maintenance' then 'knowledge'
        when exists (select 1 from heartbeat_state h where h.thread_id = t.id) then 'heartbeat'
        else 'task'
    end
where t.task_run_id is not null
   or exists (select 1 from heartbeat_state h where h.thread_id = t.id);
