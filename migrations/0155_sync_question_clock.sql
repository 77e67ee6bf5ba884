-- The clock of an open sync question (mass delete, scale).
alter table projects add column sync_question_asked_at timestamptz;
alter table projects add column sync_question_notified_at timestamptz;
