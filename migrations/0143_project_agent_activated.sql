-- Whether the project has its agent; it only ever goes from false to true. Home projects that already
-- have agent threads have their agent.

alter table project_agent_cache add column activated boolean not null default false;
alter table project_agent_cache add column setup_thread_id text;

insert into project_agent_cache (home_project_id, activated)
select distinct t.home_project_id, true
from agent_threads t
join home_projects h on h.id = t.home_project_id
on conflict (home_project_id) do update set activated = true;
