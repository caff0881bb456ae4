#!/usr/bin/env bash
# Runs the browser journeys of ui/e2e (Playwright Test in Debian's Chromium). Every Playwright
# worker starts its own `karvelo --serve` on a throw-away data folder.
# usage: scripts/e2e.sh <path to the karvelo binary> [playwright test options, e.g. a file or -g text]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: scripts/e2e.sh <path to the karvelo binary> [playwright options]" >&2
  exit 2
fi
if [ ! -x "$1" ]; then
  echo "e2e: $1 is missing or not executable" >&2
  exit 1
fi
binary=$(realpath "$1")
shift
cd ui
KARVELO_BINARY="$binary" exec npx --no-install playwright test "$@"
