#!/usr/bin/env bash
# The real binary as a browser host: its first output line is the page's address, it ends normally
# when asked to, it falls back to serving where no display is, and start-up failures end it with
# their texts and a non-zero exit code.
#   serve_startup.sh <karvelo binary>
set -euo pipefail
binary=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "serve start-up test: $*" >&2; exit 1; }
url_form='^http://127\.0\.0\.1:([0-9]+)/#token=[0-9a-f]{64}$'

# start_host <name> <args...>: starts the binary with its own data folder; sets URL, PORT, PID.
start_host() {
  local name=$1; shift
  mkfifo "$work/$name.out"
  env XDG_DATA_HOME="$work/$name" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  PID=$!
  pids+=("$PID")
  URL=
  read -t 30 -r URL <"$work/$name.out" || fail "$name: no address line (stderr: $(cat "$work/$name.err"))"
  [[ "$URL" =~ $url_form ]] || fail "$name: first line is not the address: $URL"
  PORT=${BASH_REMATCH[1]}
  [ -s "$work/$name/app.karvelo.desktop/karvelo.sqlite" ] || fail "$name: no database before the address"
}

# stop_host <pid>: SIGTERM ends the host normally (bounded by the test's time-out).
stop_host() {
  kill -TERM "$1"
  local status=0
  wait "$1" || status=$?
  [ "$status" -eq 0 ] || fail "host exited with $status after SIGTERM"
}

start_host served "$binary" --serve
first_url=$URL
first_port=$PORT
first_pid=$PID

# A second start on the same data folder finds it taken: one sentence naming the folder, a
# non-zero exit, no address; the first host goes on answering calls and saves.
status=0
XDG_DATA_HOME="$work/served" timeout 30 "$binary" --serve --port 0 >"$work/twice.out" 2>"$work/twice.err" || status=$?
[ "$status" -ne 0 ] || fail "second start on one data folder: exit code 0"
taken="KARVELO is already running with this workshop's data folder ($work/served/app.karvelo.desktop): use that one, or close it before starting KARVELO again."
[ "$(cat "$work/twice.err")" = "$taken" ] || fail "second start on one data folder: $(cat "$work/twice.err")"
[ ! -s "$work/twice.out" ] || fail "second start on one data folder: printed an address"
reply=$(curl -sS --max-time 30 -H "Authorization: Bearer ${first_url##*#token=}" -H "Content-Type: application/json" \
  -d '{"name":"customer_save","args":{"customer":{"name":"Anna"}}}' "http://127.0.0.1:$first_port/invoke")
[ "$reply" = '{"ok":1}' ] || fail "first host after the second start: $reply"

# A second launch gets another token; the same port is refused while the first host holds it.
start_host other "$binary" --serve --port 0
[ "${URL##*token=}" != "${first_url##*token=}" ] || fail "two launches share a token"
stop_host "$PID"

status=0
XDG_DATA_HOME="$work/busy" timeout 30 "$binary" --serve --port "$first_port" >"$work/busy.out" 2>"$work/busy.err" || status=$?
[ "$status" -ne 0 ] || fail "a taken port was not refused"
grep -qx "error while running KARVELO: cannot listen on 127.0.0.1:$first_port" "$work/busy.err" ||
  fail "taken port: $(cat "$work/busy.err")"
[ ! -s "$work/busy.out" ] || fail "taken port: printed an address"
stop_host "$first_pid"

# Without a display, plain `karvelo` says so and serves.
start_host headless env -u DISPLAY -u WAYLAND_DISPLAY "$binary"
grep -q "no display" "$work/headless.err" || fail "headless: did not say it serves instead"
stop_host "$PID"

# A data folder that cannot be made stops start-up with the setup step's text.
status=0
XDG_DATA_HOME=/dev/null/karvelo timeout 30 "$binary" --serve >"$work/nofolder.out" 2>"$work/nofolder.err" || status=$?
[ "$status" -ne 0 ] || fail "setup failure: exit code 0"
grep -q "^Failed to setup app: error encountered during setup hook: " "$work/nofolder.err" ||
  fail "setup failure: $(cat "$work/nofolder.err")"

# Arguments it does not know.
status=0
timeout 30 "$binary" --serve --port 70000 >/dev/null 2>"$work/args.err" || status=$?
[ "$status" -eq 2 ] || fail "bad port: exit $status"
grep -q "invalid port 70000" "$work/args.err" || fail "bad port: $(cat "$work/args.err")"
echo "serve start-up test: passed"
