-- Alternate names for wikilink resolution; empty array for none.
alter table pages add column aliases text[] not null default '{}';
