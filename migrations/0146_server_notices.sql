-- The notices of the last check (replaced whole), and this machine's side of each notice.

create table server_notices_cache (
    id uuid primary key,
    severity text not null,
    title text not null,
    body text not null,
    action_label text,
    action_url text,
    starts_at timestamptz not null,
    ends_at timestamptz not null,
    fetched_at timestamptz not null default now()
);

create table server_notice_receipts (
    notice_id uuid primary key,
    shown_at timestamptz,
    acked_at timestamptz,
    synced_at timestamptz
);
