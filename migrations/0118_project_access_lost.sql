-- Retirement is a tombstone, never a clean-up: the row keeps its identity and sync stops trying it.
alter table projects add column access_lost_at timestamptz;
