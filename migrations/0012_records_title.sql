alter table records add column title text;
