-- "org": a public project with a repository of its own; "roster": a private one.
alter table projects add column space_access text check (space_access is null or space_access in ('org', 'roster'));
