-- Page width: false is centred.
alter table tree_order add column full_width boolean not null default false;
