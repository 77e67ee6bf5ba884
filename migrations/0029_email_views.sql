-- Saved views of the mailbox; they exist only here and survive a re-seed of the cache.

create table email_views (
    id uuid default gen_random_uuid() primary key,
    account_email text not null references google_accounts (email) on delete cascade,
    name text not null,
    filters jsonb not null default '{}',
    position int not null default 0,
    created_at timestamptz not null default now()
);

create index email_views_account_idx on email_views (account_email, position, created_at);
