-- The folder name last resolved for the project; a cache, never trusted alone.
alter table home_projects add column folder_slug text;
