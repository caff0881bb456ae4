#!/usr/bin/env bash
# Installs the web user interface's npm packages from its committed lock (npm ci), unless
# ui/node_modules was installed from this very lock already. The setup and the native build (before
# it builds ui/) both come here, so they agree on when the packages are current.
set -euo pipefail
cd "$(dirname "$0")/../ui"

[ -f package-lock.json ] || exit 0
stamp=node_modules/.karvelo-lock-stamp
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then exit 0; fi
npm ci --no-audit --no-fund
cp package-lock.json "$stamp"
