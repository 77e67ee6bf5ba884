-- edited_at is kept as the ISO text the cloud sent, like created_at, never converted.
alter table channel_messages_cache alter column edited_at type text
    using to_char(edited_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
alter table dm_messages alter column edited_at type text
    using to_char(edited_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
