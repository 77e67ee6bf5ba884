-- Archiving is a personal view setting: hidden while last_seq is not above the head at archive time.
alter table dm_channels add column archived_seq bigint;
