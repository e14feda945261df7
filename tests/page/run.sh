#!/usr/bin/env bash
# Runs the settings page behaviour tests (Node's test runner + jsdom).
# Works from any directory; installs the pinned dependencies on first use.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "tests/page: node and npm are needed (Node.js 18 or later)" >&2
  exit 1
fi

if [ ! -d "$here/node_modules/jsdom" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi

cd "$root"
# The file list is expanded here rather than handing node a directory,
# because how node --test treats a directory argument differs between
# Node releases.
exec node --test tests/page/*.test.js
