-- Folders and files that never belong in a Space's index: tool caches and operating-system litter.
delete from files
where rel_path ~ '(^|[/\\])(node_modules|__pycache__|\.venv|\.cache|\.next|\.turbo|\.pytest_cache)[/\\]'
   or rel_path ~ '(^|[/\\])(\.DS_Store|Thumbs\.db|desktop\.ini)$';
