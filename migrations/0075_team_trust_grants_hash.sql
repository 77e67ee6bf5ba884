-- Fingerprint of the grant set the user accepted; trust holds only while it matches.
alter table team_trust add column grants_hash text;
