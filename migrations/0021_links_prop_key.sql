-- The front matter property a link came from; null means the link is in the body.
alter table links add column prop_key text;
