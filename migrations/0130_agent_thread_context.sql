-- The context meter: the size of the last prompt and the window of the model it belongs to.
alter table agent_threads add column context_used_tokens bigint;
alter table agent_threads add column context_window_tokens bigint;
alter table agent_threads add column context_model text;
