-- The mirror of the cloud's direct conversations and their messages (ids are the cloud's), and the
-- cursor of the event stream. Times the cloud serves as text are kept as the text it sent.

create table dm_channels (
    id uuid primary key,
    peer_id text,
    peer_name text,
    peer_email text,
    dm_key text,
    last_seq bigint not null default 0,
    last_read_seq bigint not null default 0,
    updated_at timestamptz not null default now()
);

create table dm_messages (
    id uuid primary key,
    channel_id uuid not null references dm_channels (id) on delete cascade,
    channel_seq bigint not null,
    author_id text not null,
    content text not null,
    client_msg_id uuid not null,
    created_at text not null,
    unique (channel_id, client_msg_id)
);

create table dm_sync (
    id boolean not null default true primary key check (id),
    last_event_seq bigint not null default 0
);

insert into dm_sync (id, last_event_seq) values (true, 0);

create index dm_messages_seq_idx on dm_messages (channel_id, channel_seq);
