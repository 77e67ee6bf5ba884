-- The agent that opened a session and its parent session (live children count against the fan-out).

alter table agent_threads add column started_by text;
alter table agent_threads add column started_by_thread text;
alter table agent_threads add column started_by_label text;

create index agent_threads_started_by_thread_idx on agent_threads (started_by_thread) where started_by_thread is not null;
