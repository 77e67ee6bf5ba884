-- The history was copied into the project's cloud channel; the rows stay as a repair source.
alter table channels add column migrated_at timestamptz;
