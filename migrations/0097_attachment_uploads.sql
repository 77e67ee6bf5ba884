-- Cloud attachments already materialised in a home project's folder; losing it is harmless.

create table attachment_uploads (
    attachment_id text primary key,
    home_project_id uuid not null,
    rel_path text not null,
    created_at timestamptz not null default now()
);
