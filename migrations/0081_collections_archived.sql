-- Mirrors archived: true in the collection's descriptor.
alter table collections add column archived boolean not null default false;
