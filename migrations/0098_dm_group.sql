-- A conversation has one to eight counterparts, kept as a list.

alter table dm_channels add column peers jsonb not null default '[]'::jsonb;

update dm_channels
set peers = jsonb_build_array(jsonb_build_object('id', peer_id, 'name', peer_name, 'email', peer_email))
where peer_id is not null;

alter table dm_channels drop column peer_id;

alter table dm_channels drop column peer_name;

alter table dm_channels drop column peer_email;
