-- Which home projects may use a Composio app.
create table composio_app_scopes (
    workspace_id uuid not null references workspaces (id) on delete cascade,
    app_slug text not null,
    home_project_id uuid not null references home_projects (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (workspace_id, app_slug, home_project_id)
);
