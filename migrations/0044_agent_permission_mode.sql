-- ask (default), plan, autoAccept or bypass, mapped by each driver onto its own switches.
alter table agent_threads add column permission_mode text not null default 'ask';
