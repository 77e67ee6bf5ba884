-- Front matter archived: true.
alter table pages add column archived boolean not null default false;
