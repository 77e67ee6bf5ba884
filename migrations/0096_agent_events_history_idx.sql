-- The cross-thread history pages newest first over a few kinds.
create index agent_events_kind_id_idx on agent_events (kind, id desc);
