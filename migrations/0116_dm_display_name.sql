-- Served by the cloud; a null shows "Direct message".
alter table dm_channels add column display_name text;
