-- A linked Google account belongs to the person who connected it; a local calendar to its creator.
alter table google_accounts add column owner_workos_user_id text;
alter table calendars add column owner_workos_user_id text;
