-- Not every access token carries the full profile: name and e-mail may be missing.
alter table users alter column email drop not null;
alter table users alter column name drop not null;
