-- The file's modification time on disk, null until the file is indexed again.
alter table files add column mtime timestamptz;
