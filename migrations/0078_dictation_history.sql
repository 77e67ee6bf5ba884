-- One row per finished dictation; the WAV stays on disk, never inside a Space folder.

create table dictation_history (
    id uuid default gen_random_uuid() primary key,
    created_at timestamptz not null default now(),
    duration_ms int not null,
    text text not null default '',
    engine text not null check (engine in ('local', 'cloud')),
    model_id text,
    audio_path text not null,
    status text not null check (status in ('ok', 'failed'))
);

create index dictation_history_created_idx on dictation_history (created_at desc);
