-- The chosen reasoning effort; null for the engine's default.
alter table agent_threads add column reasoning_effort text;
