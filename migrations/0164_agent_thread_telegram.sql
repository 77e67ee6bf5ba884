-- Telegram: one live thread per paired chat and workspace; the cloud turn running in the thread now.

alter table agent_threads add column origin text;
alter table agent_threads add column telegram_chat_id bigint;
alter table agent_threads add column orb_turn_id text;

create unique index agent_threads_telegram_chat_uq on agent_threads (workspace_id, telegram_chat_id) where archived_at is null and telegram_chat_id is not null;

create index agent_threads_orb_turn_idx on agent_threads (orb_turn_id) where orb_turn_id is not null;
