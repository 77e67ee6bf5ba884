#!/usr/bin/env bash
# Refuses a migration (version 106 onward) that looks destructive -- a dropped table or column, a
# rename, a relaxed NOT NULL, a changed type -- unless it records its own version in schema_breaks
# or carries a comment line "-- downgrade-safe: <why>". Usage: check-migration-breaks.sh [DIR].
set -euo pipefail
dir=${1:-$(cd "$(dirname "$0")/.." && pwd)/migrations}
status=0
for f in "$dir"/[0-9][0-9][0-9][0-9]_*.sql; do
  name=$(basename "$f")
  version=$((10#${name:0:4}))
  [ "$version" -ge 106 ] || continue
  # Statements only: comments removed, lower case, one line.
  body=$(sed -e 's/\r$//' -e 's/--.*$//' "$f" | tr '[:upper:]' '[:lower:]' | tr '\n' ' ')
  reason=""
  if grep -Pq '\bdrop\s+table\b' <<<"$body"; then reason="drops a table"
  elif grep -Pq '\balter\s+table\s+(only\s+)?\S+\s+(.*,\s*)?drop\s+(column\s+)?(if\s+exists\s+)?(?!constraint\b|default\b|not\s+null\b|identity\b|expression\b)[a-z_"]' <<<"$body"; then reason="drops a column"
  elif grep -Pq '\brename\b' <<<"$body"; then reason="renames"
  elif grep -Pq '\bdrop\s+not\s+null\b' <<<"$body"; then reason="relaxes a NOT NULL"
  elif grep -Pq '\balter\s+column\s+\S+\s+(set\s+data\s+)?type\b' <<<"$body"; then reason="changes a column type"
  fi
  [ -n "$reason" ] || continue
  if grep -Pq "insert\s+into\s+schema_breaks\s*\([^)]*\)\s*values\s*\(\s*$version\b" <<<"$body"; then continue; fi
  if sed 's/\r$//' "$f" | grep -Eq '^[[:space:]]*--[[:space:]]*downgrade-safe:[[:space:]]*[^[:space:]]'; then continue; fi
  echo "check-migration-breaks: $name $reason; record it with \"insert into schema_breaks (version, reason) values ($version, '...')\" or explain why older builds survive it in a line \"-- downgrade-safe: <why>\"" >&2
  status=1
done
exit $status
