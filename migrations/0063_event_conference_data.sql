-- Google's conference information, stored as received and never written by local changes.
alter table events add column conference_data jsonb;
