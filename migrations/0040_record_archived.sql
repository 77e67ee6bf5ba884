alter table records add column archived boolean not null default false;

create index records_active_idx on records (collection_id) where not archived;
