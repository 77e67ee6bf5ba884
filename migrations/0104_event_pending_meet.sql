-- Asks for a Google Meet link on a new event; the push turns it into a conference request.
alter table events add column pending_meet boolean not null default false;
