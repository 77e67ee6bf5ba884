-- The desk of a person: app state of scope "person", and pins that belong to the person who pinned
-- them, unique per workspace, owner (null counting as empty text) and item.

alter table app_state drop constraint app_state_scope_check;

alter table app_state add constraint app_state_scope_check check (scope in ('workspace', 'project', 'person'));

alter table myspace_pins add column owner_workos_user_id text;

alter table myspace_pins drop constraint myspace_pins_workspace_id_item_key_key;

create unique index myspace_pins_owner_key_uq on myspace_pins (workspace_id, (coalesce(owner_workos_user_id, '')), item_key);
