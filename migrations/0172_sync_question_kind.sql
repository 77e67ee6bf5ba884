-- The kind of an open sync question; it speaks for the clock only while the two stamps are equal.
alter table projects add column sync_question_kind text;
alter table projects add column sync_question_kind_at timestamptz;
