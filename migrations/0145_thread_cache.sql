-- The caller's followed threads as the cloud last listed them, per organisation.

create table thread_cache (
    org_id text not null,
    root_message_id uuid not null,
    channel_id uuid not null,
    channel_type text not null,
    channel_title text,
    space_project_id text,
    root_author_type text not null,
    root_author_id text not null,
    root_snippet text not null default '',
    reply_count bigint not null default 0,
    last_activity_seq bigint not null default 0,
    last_read_seq bigint not null default 0,
    unread bigint not null default 0,
    policy text not null default 'followed',
    last_reply_author_type text,
    last_reply_author_id text,
    last_reply_snippet text,
    last_activity_at text not null,
    primary key (org_id, root_message_id)
);

create table thread_cache_sync (
    org_id text primary key,
    synced_at timestamptz not null,
    dirty boolean not null default false
);

create index thread_cache_activity_idx on thread_cache (org_id, last_activity_seq desc);
