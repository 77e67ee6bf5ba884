-- The Space's index is owed a re-read from the repository head.
alter table projects add column index_reread_pending boolean not null default false;
