-- File paths get one identity: rel_path keeps the path as written, rel_path_key (the lower-cased NFC
-- composition under the built-in "pg_c_utf8" collation, independent of the server's locale) is what
-- identity compares, and the unique constraints move onto it. The application computes the same key.
--
-- Within one scope (the Space, or the collection for views), rows whose paths compose to the same
-- key are ranked: a path already in NFC first, then the most recently updated, then the id. The first
-- keeps the identity; every other is logged in path_normalization_collisions and deleted. Only then
-- are the remaining paths composed, so the constraint on the key cannot be violated. Only index rows
-- are removed; the user's files are untouched.

create table path_normalization_collisions (
    id uuid default gen_random_uuid() primary key,
    table_name text not null,
    scope_id uuid,
    kept text not null,
    dropped text not null,
    detected_at timestamptz not null default now()
);

-- Deleting a files row takes its pages row with it.

with ranked as (
    select id, project_id as scope_id, rel_path, lower(normalize(rel_path, NFC) collate "pg_c_utf8") as path_key,
           row_number() over (partition by project_id, lower(normalize(rel_path, NFC) collate "pg_c_utf8")
                              order by (rel_path is nfc normalized) desc, updated_at desc, id) as rank
    from files
),
dropped as (
    delete from files t using ranked r
    where t.id = r.id and r.rank > 1
    returning r.scope_id, r.path_key, r.rel_path
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'files', d.scope_id, normalize(k.rel_path, NFC), d.rel_path
from dropped d
join ranked k on k.scope_id = d.scope_id and k.path_key = d.path_key and k.rank = 1;
update files set rel_path = normalize(rel_path, NFC) where rel_path is not nfc normalized;

with ranked as (
    select id, project_id as scope_id, rel_path, lower(normalize(rel_path, NFC) collate "pg_c_utf8") as path_key,
           row_number() over (partition by project_id, lower(normalize(rel_path, NFC) collate "pg_c_utf8")
                              order by (rel_path is nfc normalized) desc, updated_at desc, id) as rank
    from pages
),
dropped as (
    delete from pages t using ranked r
    where t.id = r.id and r.rank > 1
    returning r.scope_id, r.path_key, r.rel_path
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'pages', d.scope_id, normalize(k.rel_path, NFC), d.rel_path
from dropped d
join ranked k on k.scope_id = d.scope_id and k.path_key = d.path_key and k.rank = 1;
update pages set rel_path = normalize(rel_path, NFC) where rel_path is not nfc normalized;

with ranked as (
    select id, project_id as scope_id, rel_path, lower(normalize(rel_path, NFC) collate "pg_c_utf8") as path_key,
           row_number() over (partition by project_id, lower(normalize(rel_path, NFC) collate "pg_c_utf8")
                              order by (rel_path is nfc normalized) desc, updated_at desc, id) as rank
    from collections
),
dropped as (
    delete from collections t using ranked r
    where t.id = r.id and r.rank > 1
    returning r.scope_id, r.path_key, r.rel_path
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'collections', d.scope_id, normalize(k.rel_path, NFC), d.rel_path
from dropped d
join ranked k on k.scope_id = d.scope_id and k.path_key = d.path_key and k.rank = 1;
update collections set rel_path = normalize(rel_path, NFC) where rel_path is not nfc normalized;

with ranked as (
    select id, collection_id as scope_id, rel_path, lower(normalize(rel_path, NFC) collate "pg_c_utf8") as path_key,
           row_number() over (partition by collection_id, lower(normalize(rel_path, NFC) collate "pg_c_utf8")
                              order by (rel_path is nfc normalized) desc, id) as rank
    from views
),
dropped as (
    delete from views t using ranked r
    where t.id = r.id and r.rank > 1
    returning r.scope_id, r.path_key, r.rel_path
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'views', d.scope_id, normalize(k.rel_path, NFC), d.rel_path
from dropped d
join ranked k on k.scope_id = d.scope_id and k.path_key = d.path_key and k.rank = 1;
update views set rel_path = normalize(rel_path, NFC) where rel_path is not nfc normalized;

with ranked as (
    select id, project_id as scope_id, rel_path, lower(normalize(rel_path, NFC) collate "pg_c_utf8") as path_key,
           row_number() over (partition by project_id, lower(normalize(rel_path, NFC) collate "pg_c_utf8")
                              order by (rel_path is nfc normalized) desc, created_at desc, id) as rank
    from sync_conflicts
),
dropped as (
    delete from sync_conflicts t using ranked r
    where t.id = r.id and r.rank > 1
    returning r.scope_id, r.path_key, r.rel_path
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'sync_conflicts', d.scope_id, normalize(k.rel_path, NFC), d.rel_path
from dropped d
join ranked k on k.scope_id = d.scope_id and k.path_key = d.path_key and k.rank = 1;
update sync_conflicts set rel_path = normalize(rel_path, NFC) where rel_path is not nfc normalized;

alter table files add column rel_path_key text generated always as (lower(normalize(rel_path, NFC) collate "pg_c_utf8")) stored;
alter table files drop constraint files_project_id_rel_path_key;
alter table files add constraint files_project_rel_path_key_uniq unique (project_id, rel_path_key);

alter table pages add column rel_path_key text generated always as (lower(normalize(rel_path, NFC) collate "pg_c_utf8")) stored;

alter table collections add column rel_path_key text generated always as (lower(normalize(rel_path, NFC) collate "pg_c_utf8")) stored;
alter table collections drop constraint collections_project_id_rel_path_key;
alter table collections add constraint collections_project_rel_path_key_uniq unique (project_id, rel_path_key);

alter table views add column rel_path_key text generated always as (lower(normalize(rel_path, NFC) collate "pg_c_utf8")) stored;
alter table views drop constraint views_collection_id_rel_path_key;
alter table views add constraint views_collection_rel_path_key_uniq unique (collection_id, rel_path_key);

alter table sync_conflicts add column rel_path_key text generated always as (lower(normalize(rel_path, NFC) collate "pg_c_utf8")) stored;
alter table sync_conflicts drop constraint sync_conflicts_project_id_rel_path_key;
alter table sync_conflicts add constraint sync_conflicts_project_rel_path_key_uniq unique (project_id, rel_path_key);

-- The other path columns are composed too. Where composing would make two rows of one key equal,
-- the row already in NFC stays and the other is logged and removed, as above.

with ranked as (
    select id, project_id, rel_path,
           row_number() over (partition by home_project_id, project_id, normalize(rel_path, NFC)
                              order by (rel_path is nfc normalized) desc, created_at desc, id) as rank,
           first_value(normalize(rel_path, NFC)) over (partition by home_project_id, project_id, normalize(rel_path, NFC)
                              order by (rel_path is nfc normalized) desc, created_at desc, id) as kept
    from project_contexts
),
dropped as (
    delete from project_contexts t using ranked r
    where t.id = r.id and r.rank > 1
    returning r.project_id, r.kept, r.rel_path
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'project_contexts', project_id, kept, rel_path from dropped;
update project_contexts set rel_path = normalize(rel_path, NFC) where rel_path is not nfc normalized;

update attachment_uploads set rel_path = normalize(rel_path, NFC) where rel_path is not nfc normalized;

with ranked as (
    select ctid as row_id, workspace_id, item_key,
           row_number() over (partition by workspace_id, normalize(item_key, NFC)
                              order by (item_key is nfc normalized) desc, created_at desc, item_key) as rank,
           first_value(normalize(item_key, NFC)) over (partition by workspace_id, normalize(item_key, NFC)
                              order by (item_key is nfc normalized) desc, created_at desc, item_key) as kept
    from myspace_pins
    where kind in ('doc', 'collection')
),
dropped as (
    delete from myspace_pins t using ranked r
    where t.ctid = r.row_id and r.rank > 1
    returning r.workspace_id, r.kept, r.item_key
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'myspace_pins', workspace_id, kept, item_key from dropped;
update myspace_pins
set item_key = normalize(item_key, NFC), item_ref = normalize(item_ref, NFC)
where kind in ('doc', 'collection') and (item_key is not nfc normalized or item_ref is not nfc normalized);

with ranked as (
    select ctid as row_id, project_id, coll_rel, view_rel,
           row_number() over (partition by project_id, normalize(coll_rel, NFC), normalize(view_rel, NFC)
                              order by (coll_rel is nfc normalized and view_rel is nfc normalized) desc, coll_rel, view_rel) as rank,
           first_value(normalize(coll_rel, NFC) || '/' || normalize(view_rel, NFC)) over (partition by project_id, normalize(coll_rel, NFC), normalize(view_rel, NFC)
                              order by (coll_rel is nfc normalized and view_rel is nfc normalized) desc, coll_rel, view_rel) as kept
    from view_order
),
dropped as (
    delete from view_order t using ranked r
    where t.ctid = r.row_id and r.rank > 1
    returning r.project_id, r.kept, r.coll_rel || '/' || r.view_rel as dropped
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'view_order', project_id, kept, dropped from dropped;
update view_order
set coll_rel = normalize(coll_rel, NFC), view_rel = normalize(view_rel, NFC)
where coll_rel is not nfc normalized or view_rel is not nfc normalized;

with ranked as (
    select ctid as row_id, project_id, coll_rel, rec_id,
           row_number() over (partition by project_id, normalize(coll_rel, NFC), rec_id
                              order by (coll_rel is nfc normalized) desc, coll_rel) as rank,
           first_value(normalize(coll_rel, NFC)) over (partition by project_id, normalize(coll_rel, NFC), rec_id
                              order by (coll_rel is nfc normalized) desc, coll_rel) as kept
    from record_order
),
dropped as (
    delete from record_order t using ranked r
    where t.ctid = r.row_id and r.rank > 1
    returning r.project_id, r.kept, r.coll_rel
)
insert into path_normalization_collisions (table_name, scope_id, kept, dropped)
select 'record_order', project_id, kept, coll_rel from dropped;
update record_order set coll_rel = normalize(coll_rel, NFC) where coll_rel is not nfc normalized;

-- An older build would save and index documents by the raw path against constraints it does not
-- know about.
insert into schema_breaks (version, reason)
values (115, 'file paths moved onto a normalized identity key — an older Kaddis cannot save or index documents against this schema');
