-- A tombstone: the row and every local file stay; cleared when access comes back.
alter table home_projects add column access_lost_at timestamptz;
