-- Manual order of a Space's document tree, keyed by stable item keys ("doc:" plus the ULID), never
-- by the ids of derived rows, so it survives every reindex.

create table tree_order (
    project_id uuid not null references projects (id) on delete cascade,
    item_key text not null,
    position int not null,
    primary key (project_id, item_key)
);

-- The front matter's updated stamp, an RFC 3339 text that sorts as text.
alter table pages add column doc_updated text;
