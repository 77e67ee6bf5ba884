-- Null means no choice was made and the defaults cascade goes on; the older schema stored "ask" for
-- every row without a choice.
alter table project_agent_cache alter column default_mode drop default;
alter table project_agent_cache alter column default_mode drop not null;
update project_agent_cache set default_mode = null where default_mode = 'ask';
