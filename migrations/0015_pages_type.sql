-- The note type slug; null or "doc" is the default type.
alter table pages add column type text;
