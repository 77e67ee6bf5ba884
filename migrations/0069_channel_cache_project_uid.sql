-- The home project's identity, so an invited member's machine creates it under the inviter's.
alter table channel_cache add column project_uid text;
