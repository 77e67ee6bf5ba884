-- Named bands that group the root items of a Space's tree; bookmarking is per item.

create table sections (
    id uuid default gen_random_uuid() primary key,
    project_id uuid not null references projects (id) on delete cascade,
    name text not null,
    position int not null default 0
);

create index sections_by_project on sections (project_id);

alter table tree_order add column section_id uuid references sections (id) on delete set null;
alter table tree_order add column bookmarked boolean not null default false;
