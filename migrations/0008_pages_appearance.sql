-- Page appearance from the front matter.
alter table pages add column icon text;
alter table pages add column icon_color text;
