-- An agent reply is created as a working message without a sequence and gets its real one when it
-- finishes; readers order by channel_seq with nulls last.
alter table channel_messages_cache alter column channel_seq drop not null;
