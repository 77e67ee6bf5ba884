-- The archive mark of a loose file that is not a document; it stays on this machine.
alter table tree_order add column archived boolean not null default false;
