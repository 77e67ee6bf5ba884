-- Written only by a cycle that finished well; the guard's own sentence while sync is paused.

alter table projects add column last_synced_at timestamptz;
alter table projects add column sync_paused_reason text;

update projects set last_synced_at = now() where last_synced_at is null;
