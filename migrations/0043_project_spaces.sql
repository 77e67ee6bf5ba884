-- The cloud's kind of Space (general, team, personal or project; null = not a registered Space) and its team.
alter table projects add column space_kind text;
alter table projects add column team_id uuid;
