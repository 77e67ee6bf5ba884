-- Local channels of home projects and direct conversations. Message order is always channel_seq,
-- assigned from the channel's counter under the channel row's lock, never a time. A retried send is
-- idempotent through (channel_id, client_msg_id).

create table channels (
    id uuid default gen_random_uuid() primary key,
    home_project_id uuid not null references home_projects (id) on delete cascade,
    type text not null default 'channel' check (type in ('channel', 'dm')),
    dm_key text,
    title text,
    system_prompt text not null default '',
    seq bigint not null default 0,
    agent_thread_id text,
    archived_at timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create table messages (
    id uuid default gen_random_uuid() primary key,
    channel_id uuid not null references channels (id) on delete cascade,
    channel_seq bigint not null,
    author_type text not null check (author_type in ('human', 'agent')),
    author_id text not null,
    reply_to uuid references messages (id) on delete cascade,
    content text not null default '',
    state text not null default 'sent' check (state in ('sent', 'working', 'done', 'failed')),
    client_msg_id uuid not null,
    reply_count int not null default 0,
    thread_last_seq bigint,
    edited_at timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    unique (channel_id, client_msg_id)
);

create table channel_participants (
    channel_id uuid not null references channels (id) on delete cascade,
    participant_type text not null check (participant_type in ('human', 'agent')),
    participant_id text not null,
    last_read_seq bigint not null default 0,
    unread int not null default 0,
    mentions int not null default 0,
    muted bool not null default false,
    role text,
    joined_at timestamptz not null default now(),
    primary key (channel_id, participant_type, participant_id)
);

create table channel_pins (
    channel_id uuid not null references channels (id) on delete cascade,
    doc_id text not null,
    always_load bool not null default false,
    created_at timestamptz not null default now(),
    primary key (channel_id, doc_id)
);

create table thread_follows (
    root_message_id uuid not null references messages (id) on delete cascade,
    participant_id text not null,
    policy text not null check (policy in ('muted', 'followed')),
    primary key (root_message_id, participant_id)
);

-- A session bound to a local channel or thread goes with it.
alter table agent_threads add column channel_id uuid references channels (id) on delete cascade;
alter table agent_threads add column root_message_id uuid references messages (id) on delete cascade;

create index channels_project_idx on channels (home_project_id, type);

create unique index channels_dm_key_uq on channels (dm_key) where dm_key is not null;

create index messages_channel_seq_idx on messages (channel_id, channel_seq);

create index messages_thread_idx on messages (channel_id, reply_to, channel_seq);
