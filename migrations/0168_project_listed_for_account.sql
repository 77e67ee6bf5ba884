-- The account whose Space listing last offered this Space to the machine.
alter table projects add column listed_for_workos_user_id text;
