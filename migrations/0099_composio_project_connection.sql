-- The Composio connection a home project uses for a toolkit; no row follows the default connection.

create table composio_project_connection (
    home_project_id uuid not null references home_projects (id) on delete cascade,
    toolkit_slug text not null,
    connection_id text not null,
    primary key (home_project_id, toolkit_slug)
);
