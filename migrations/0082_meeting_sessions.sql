-- One row per recording session. The audio stays in the application data directory, never inside a
-- Space folder; project_id has no foreign key (the interface joins projects for the name).

create table meeting_sessions (
    id uuid default gen_random_uuid() primary key,
    created_at timestamptz not null default now(),
    project_id uuid not null,
    doc_id text,
    event_id uuid,
    title text not null,
    duration_ms int not null default 0,
    audio_dir text not null,
    status text not null check (status in ('recording', 'recorded', 'transcribing', 'enhancing', 'done', 'failed_transcribe', 'failed_enhance')),
    engine text,
    error text
);

create index meeting_sessions_created_idx on meeting_sessions (created_at desc);
