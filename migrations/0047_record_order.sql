-- Manual order of the records of a collection, keyed by the collection folder and the record's ULID;
-- the only source of that order.

create table record_order (
    project_id uuid not null references projects (id) on delete cascade,
    coll_rel text not null,
    rec_id text not null,
    position int not null,
    primary key (project_id, coll_rel, rec_id)
);
