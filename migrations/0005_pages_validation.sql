-- The advisory check of a document's blocks; it never blocks a write.
alter table pages add column valid boolean not null default true;
alter table pages add column validation_errors jsonb not null default '[]';
