#!/usr/bin/env bash
# Runs a Node test script, after saying plainly what is missing when Node 20.19+ or the front end's
# packages (installed by scripts/build) are not there.
set -euo pipefail
frontend=$(cd "$(dirname "$0")/../../frontend" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "node-test: Node.js 20.19 or newer is needed for the front end's tests; none is on PATH." >&2; exit 1
fi
v=$(node -p 'process.versions.node'); IFS=. read -r major minor _ <<<"$v"
if [ "$major" -lt 20 ] || { [ "$major" -eq 20 ] && [ "$minor" -lt 19 ]; }; then
  echo "node-test: Node.js 20.19 or newer is needed for the front end's tests; found $v." >&2; exit 1
fi
if [ ! -d "$frontend/node_modules" ]; then
  echo "node-test: the front end's packages are not installed; scripts/build installs them (npm ci)." >&2; exit 1
fi
exec node "$@"
