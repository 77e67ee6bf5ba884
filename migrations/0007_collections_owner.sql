-- An inline collection belongs to the document it was created from (by doc_id, so renaming the
-- document moves nothing); null for a top-level collection.
alter table collections add column owner_doc text;

create index collections_by_owner on collections (project_id, owner_doc);
