alter table dm_messages add column metadata jsonb;
