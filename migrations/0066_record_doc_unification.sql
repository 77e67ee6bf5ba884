-- A collection member (a record) is a page with collection_id set and its field values in
-- prop_data; the separate records table goes.

alter table pages add column collection_id uuid references collections (id) on delete set null;
alter table pages add column prop_data jsonb not null default '{}';

drop table records;

create index pages_by_collection on pages (collection_id);
