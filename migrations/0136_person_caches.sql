-- Whose view of an organisation the local chat, notification and preference caches hold.

create table person_caches (
    org_id text primary key,
    workos_user_id text not null,
    updated_at timestamptz not null default now()
);
