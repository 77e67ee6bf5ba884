alter table tree_order add column organized boolean not null default false;
