-- Every decision of an approval gate, written before the tool runs or is refused; deleted once the
-- cloud's audit route took it. Full command arguments never leave the machine.

create table agent_audit_outbox (
    id uuid default gen_random_uuid() primary key,
    thread_id text not null,
    request_type text not null,
    target text not null,
    decision text not null,
    decided_by text not null,
    occurred_at timestamptz not null default now()
);
