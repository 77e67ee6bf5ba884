-- Linked Google accounts (refresh tokens stay in the credential store) and the Google side of
-- calendars and events; dirty marks a local change still to be pushed.

create table google_accounts (
    email text primary key,
    organization_id uuid not null references organizations (id) on delete cascade,
    connected_at timestamptz not null default now(),
    last_sync_at timestamptz,
    sync_error text
);

alter table calendars add column kind text not null default 'local';
alter table calendars add column google_account_email text references google_accounts (email) on delete cascade;
alter table calendars add column google_calendar_id text;
alter table calendars add column google_sync_token text;
alter table calendars add column google_access_role text;

alter table events add column google_id text;
alter table events add column google_etag text;
alter table events add column dirty boolean not null default false;

create unique index calendars_google_idx on calendars (google_account_email, google_calendar_id) where google_calendar_id is not null;

create unique index events_google_idx on events (calendar_id, google_id) where google_id is not null;

create index events_dirty_idx on events (calendar_id) where dirty;
