-- The de-duplication ledger of reminder popups, so a restart never fires a reminder twice.

create table reminders_fired (
    event_id uuid not null references events (id) on delete cascade,
    occurrence_start timestamptz not null,
    minutes int not null,
    fired_at timestamptz not null default now(),
    primary key (event_id, occurrence_start, minutes)
);

alter table calendars add column google_default_reminders jsonb;
