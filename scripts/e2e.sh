#!/usr/bin/env bash
# Runs the browser journeys of ui/e2e against `karvelo --serve` on a throw-away data folder.
# usage: scripts/e2e.sh <path to the karvelo binary>
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ]; then
  echo "usage: scripts/e2e.sh <path to the karvelo binary>" >&2
  exit 2
fi
if [ ! -x "$1" ]; then
  # Until the application's process entry is part of the build there is no host to test against.
  if [ ! -f app/main.cpp ]; then
    echo "e2e: the application binary is not part of this build yet; browser journeys not run" >&2
    exit 0
  fi
  echo "e2e: $1 is missing or not executable" >&2
  exit 1
fi
binary=$(realpath "$1")
data=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$data"
}
trap cleanup EXIT INT TERM

# The host prints its URL (with the per-launch token) as the first line of its output.
coproc SERVER { XDG_DATA_HOME="$data" exec "$binary" --serve --port 0; }
server_pid=$SERVER_PID
if ! read -r -t 30 url <&"${SERVER[0]}"; then
  echo "e2e: karvelo --serve printed no URL" >&2
  exit 1
fi
# Keep reading its output so the host never blocks on a full pipe (a background job does not
# inherit the coprocess's descriptors, so hand it a copy).
exec {server_out}<&"${SERVER[0]}"
cat <&"$server_out" >&2 &
exec {server_out}<&-

case "$url" in
  http://127.0.0.1:*) ;;
  *) echo "e2e: unexpected first line from karvelo --serve: $url" >&2; exit 1 ;;
esac

(cd ui && KARVELO_URL="$url" npm run --silent e2e)
