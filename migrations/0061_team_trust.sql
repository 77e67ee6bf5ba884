-- The user's acceptance of a team's capabilities; a team without a row is untrusted (fail closed).

create table team_trust (
    team_id uuid primary key,
    accepted_at timestamptz not null default now()
);
