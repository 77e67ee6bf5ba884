-- This machine's defaults for a new session: a single row, because which engine is usable depends
-- on what is installed and signed in here. Every column may be null, meaning fall back.

create table agent_defaults (
    singleton boolean default true primary key check (singleton),
    driver text,
    model text,
    mode text,
    updated_at timestamptz not null default now()
);

insert into agent_defaults (singleton) values (true);
