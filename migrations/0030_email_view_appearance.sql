-- An icon name or emoji and a palette token or hexadecimal colour; null means the default.
alter table email_views add column icon text;
alter table email_views add column color text;
