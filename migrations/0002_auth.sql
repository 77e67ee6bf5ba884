-- Identity-service copies: organisations and who belongs to them. A workspace belongs to an
-- organisation; organization_id stays nullable for the rows written before.

create table organizations (
    id uuid default gen_random_uuid() primary key,
    workos_org_id text not null unique,
    name text not null,
    created_at timestamptz not null default now()
);

create table memberships (
    id uuid default gen_random_uuid() primary key,
    user_id uuid not null references users (id) on delete cascade,
    organization_id uuid not null references organizations (id) on delete cascade,
    role text not null default 'member',
    created_at timestamptz not null default now(),
    unique (user_id, organization_id)
);

alter table users add column workos_user_id text unique;

alter table workspaces add column organization_id uuid references organizations (id) on delete cascade;
