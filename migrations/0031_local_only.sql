-- A local-only file has a row but is never committed or pushed; the reason is null unless local_only.
alter table files add column local_only boolean not null default false;
alter table files add column local_only_reason text;
