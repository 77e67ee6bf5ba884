-- A file is not synced while synced_commit is distinct from last_commit.
alter table files add column synced_commit text;
alter table projects add column last_synced_commit text;
