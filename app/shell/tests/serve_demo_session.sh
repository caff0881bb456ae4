#!/usr/bin/env bash
# A DEMO session through the real binary's browser host, the way the page calls it: connect, read
# trouble codes and vehicle information, disconnect, then find the session in the history.
#   serve_demo_session.sh <karvelo binary>
set -euo pipefail
binary=$(realpath "$1")
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "DEMO session over HTTP: $*" >&2; exit 1; }

mkfifo "$work/out"
XDG_DATA_HOME="$work/data" "$binary" --serve --port 0 >"$work/out" 2>"$work/err" &
pid=$!
read -t 30 -r url <"$work/out" || fail "no address line: $(cat "$work/err")"
base=${url%%/#token=*}
token=${url##*#token=}

# invoke <name> <args-json>: prints the reply body.
invoke() {
  curl -sS --max-time 30 -H "Authorization: Bearer $token" -H "Content-Type: application/json" \
    -d "{\"name\":\"$1\",\"args\":$2}" "$base/invoke"
}
expect() {  # expect <what> <reply> <fixed text the reply must hold>
  case "$2" in *"$3"*) ;; *) fail "$1: expected $3 in $2" ;; esac
}

reply=$(invoke adapter_connect '{"kind":"demo"}')
expect connect "$reply" '"ok":{"info":{"kind":"demo","name":"DEMO"'
expect connect "$reply" '"session_id":1}'
reply=$(invoke obd_read_dtcs '{}')
expect "trouble codes" "$reply" '"confirmed":{"ok":[{"code":"P0171","ecu":"7E8","kind":"confirmed","raw":"0171"}'
expect "trouble codes" "$reply" '"pending":{"ok":[{"code":"P0420"'
reply=$(invoke obd_clear_dtcs '{"confirmed":false}')
expect "unconfirmed clear" "$reply" '{"err":{"code":"confirmation_required","message":"confirmation_required"}}'
reply=$(invoke obd_vehicle_info '{}')
expect "vehicle information" "$reply" '"vin":{"ok":"DEMVEH00000000001"}'
reply=$(invoke adapter_disconnect '{}')
[ "$reply" = '{"ok":null}' ] || fail "disconnect: $reply"
reply=$(invoke sessions_list '{}')
expect history "$reply" '"vin":"DEMVEH00000000001"'
expect history "$reply" '"dtc_count":4'
reply=$(invoke logs_list '{"sessionId":1}')
expect "audit trail" "$reply" '"message":"disconnected"'
expect "audit trail" "$reply" '"message":"connected: DEMO simulated"'

kill -TERM "$pid"
wait "$pid" || fail "host exited with $? after SIGTERM"
pid=
