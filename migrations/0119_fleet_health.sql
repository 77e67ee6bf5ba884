-- Health signals, coalesced while unshipped into one row per (code, Space) by a partial unique index
-- (a machine-wide signal counts as the all-zero uuid), and the warning and error tail of the log.

create table health_signal_outbox (
    signal_id uuid default gen_random_uuid() primary key,
    code text not null,
    severity text not null check (severity in ('info', 'warn', 'error', 'fatal')),
    project_id uuid,
    detail jsonb not null default '{}'::jsonb,
    occurrences bigint not null default 1,
    first_seen_at timestamptz not null default now(),
    last_seen_at timestamptz not null default now(),
    synced_at timestamptz
);

create table log_line_outbox (
    id bigserial primary key,
    level text not null check (level in ('warn', 'error')),
    target text not null,
    line text not null,
    channel text not null check (channel in ('release', 'dev')),
    logged_at timestamptz not null
);

create unique index health_signal_open_uq on health_signal_outbox (code, coalesce(project_id, '00000000-0000-0000-0000-000000000000'::uuid)) where synced_at is null;

create index health_signal_pending_idx on health_signal_outbox (first_seen_at) where synced_at is null;
