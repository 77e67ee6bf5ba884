-- "peers": this machine merges and pushes main itself; "head": the server is the only writer of main
-- and this machine publishes to its own ref. A head conflict keeps the arriving version as a copy.

alter table projects add column writer_mode text not null default 'peers' check (writer_mode in ('peers', 'head'));
alter table projects add column published_commit text;

alter table sync_conflicts add column origin text not null default 'peers' check (origin in ('peers', 'head'));
alter table sync_conflicts add column copy_rel_path text;
alter table sync_conflicts add column mine_at text check (mine_at in ('path', 'copy'));
