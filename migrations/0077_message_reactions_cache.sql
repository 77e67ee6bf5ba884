-- Reactions of both message mirrors. No foreign key: a reaction can arrive before its message.

create table message_reactions_cache (
    message_id uuid not null,
    participant_id text not null,
    emoji text not null,
    primary key (message_id, participant_id, emoji)
);
