-- App state is scoped by workspace or by project; owner_id is polymorphic, so there is no foreign
-- key and orphaned rows are inert.

drop table app_state;

create table app_state (
    scope text not null check (scope in ('workspace', 'project')),
    owner_id uuid not null,
    app_slug text not null,
    namespace text not null,
    key text not null,
    value jsonb not null,
    updated_at timestamptz not null default now(),
    primary key (scope, owner_id, app_slug, namespace, key)
);
