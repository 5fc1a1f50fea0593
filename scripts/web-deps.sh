#!/usr/bin/env bash
# Installs the page's npm packages from the lock file, but only when node_modules is missing or
# older than the lock file: a fresh `npm ci` costs seconds even from a warm cache.
set -euo pipefail
source "$(dirname "$0")/node-env.sh"
web=$1
marker="$web/node_modules/.package-lock.json"
if [ -f "$marker" ] && [ "$marker" -nt "$web/package-lock.json" ]; then
  exit 0
fi
cd "$web"
"$node_home/bin/npm" ci --prefer-offline --no-audit --no-fund --loglevel=error
# npm leaves the marker's time alone when nothing changed; mark the tree as up to date.
touch "$marker"
