-- Only the person who registered a server lists or starts it.

alter table mcp_servers add column owner_workos_user_id text;

update mcp_servers s
set owner_workos_user_id = u.workos_user_id
from users u
where u.id = s.created_by and s.owner_workos_user_id is null;
