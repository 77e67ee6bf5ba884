-- The loop brake of agent-to-agent turns.
alter table agent_threads add column chain_depth int not null default 0;
