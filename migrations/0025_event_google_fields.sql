-- Busy or free, Google's reminder object, and the event type (shown, never pushed).
alter table events add column transparency text not null default 'opaque';
alter table events add column reminders jsonb not null default '{"useDefault": true}'::jsonb;
alter table events add column event_type text not null default 'default';
