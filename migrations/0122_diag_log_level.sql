-- "diag" lines prove that a mechanism worked; they travel on their own rate allowance.
alter table log_line_outbox drop constraint log_line_outbox_level_check;
alter table log_line_outbox add constraint log_line_outbox_level_check check (level in ('warn', 'error', 'diag'));
