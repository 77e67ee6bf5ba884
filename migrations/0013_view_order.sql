-- Manual order of the view tabs of a collection, keyed by Space-relative paths.

create table view_order (
    project_id uuid not null references projects (id) on delete cascade,
    coll_rel text not null,
    view_rel text not null,
    position int not null,
    primary key (project_id, coll_rel, view_rel)
);
