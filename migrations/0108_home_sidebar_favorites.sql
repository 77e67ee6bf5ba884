-- Favouriting is a flag, not a move: the item keeps its section.
alter table home_sidebar_order add column is_favorite boolean not null default false;
