-- Google's attendee list as received.
alter table events add column attendees jsonb not null default '[]'::jsonb;
