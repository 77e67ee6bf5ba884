-- GitHub App installations per namespace (written by the cloud service, not read here) and the
-- remote of each Space: the cloud service, or a transport repository named owner/name.

create table github_installations (
    id uuid default gen_random_uuid() primary key,
    namespace text not null unique,
    installation_id bigint not null,
    github_login text not null,
    repo text,
    created_at timestamptz not null default now()
);

alter table projects add column remote_kind text not null default 'halvo' check (remote_kind in ('halvo', 'github'));
alter table projects add column remote_repo text;
