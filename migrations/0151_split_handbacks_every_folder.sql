-- A split pass over every folder: a folder may leave with nothing kept (personal_id and kept_at null),
-- and its anchor is recorded so the card can offer to join the project.
-- downgrade-safe: older builds read split_handbacks only where personal_id and kept_at are set.

alter table split_handbacks add column project_uid text;

alter table split_handbacks alter column personal_id drop not null;

alter table split_handbacks alter column kept_at drop not null;
