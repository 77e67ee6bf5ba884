-- Personal-agent threads keep no binding to a finished task run.
update agent_threads set task_run_id = null where scope = 'cohalvo' and task_run_id is not null;
