#!/usr/bin/env bash
# Window smoke test: the real binary, on a virtual display, creates its database in a fresh data
# folder, shows the page in its window, refuses a second start on that folder, and ends when
# asked to.
#   window_smoke.sh <karvelo binary>     (runs itself under xvfb-run when no display is set)
set -euo pipefail
binary=$(realpath "$1")
if [ -z "${KARVELO_SMOKE_DISPLAY:-}" ]; then
  exec env KARVELO_SMOKE_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$binary"
fi

work=$(mktemp -d)
pid=
second=
cleanup() {
  for p in "$pid" "$second"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then kill -KILL "$p" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window smoke test: $*" >&2
  echo "--- standard error of karvelo:" >&2
  cat "$work/err" >&2 || true
  exit 1
}

export XDG_DATA_HOME="$work/data"
unset WAYLAND_DISPLAY
"$binary" >"$work/out" 2>"$work/err" &
pid=$!

# Waits (at most 60 s in all) for something the running program brings about; the program ending
# first is a failure at once.
deadline=$((SECONDS + 60))
wait_for() {  # wait_for <what> <command...>
  local what=$1; shift
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "karvelo ended before $what"
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what within 60 s"
    sleep 0.25
  done
}

database="$XDG_DATA_HOME/app.karvelo.desktop/karvelo.sqlite"
wait_for "database file" test -s "$database"

# The window opens at the top left of the bare X server, 1360 by 860. A white or otherwise
# uniform window means the page did not render: a rendered one has text, a logo and edges.
page_rendered() {
  import -silent -window root -crop 1360x860+0+0 +repage "$work/shot.png" 2>/dev/null || return 1
  local colours
  colours=$(convert "$work/shot.png" -format '%k' info: 2>/dev/null) || return 1
  [ "${colours:-0}" -ge 16 ]
}
wait_for "rendered page" page_rendered

# A second start on the same data folder opens a window that says the folder is taken, in the
# sentence it also writes to standard error, and ends with a non-zero exit once closed; the first
# window goes on.
karvelo_windows() { xwininfo -root -tree | awk '/"KARVELO": \(/ { print $1 }' | sort; }
first_windows=$(karvelo_windows)
"$binary" >"$work/second.out" 2>"$work/second.err" &
second=$!
taken="KARVELO is already running with this workshop's data folder ($XDG_DATA_HOME/app.karvelo.desktop): use that one, or close it before starting KARVELO again."
said_taken() { grep -qxF "$taken" "$work/second.err"; }
wait_for "second start's sentence" said_taken
second_window() {
  local id
  id=$(comm -13 <(echo "$first_windows") <(karvelo_windows) | head -n 1)
  [ -n "$id" ] || return 1
  import -silent -window "$id" "$work/second.png" 2>/dev/null || return 1
  [ "$(convert "$work/second.png" -format '%k' info: 2>/dev/null || echo 0)" -ge 16 ]
}
wait_for "second window with its sentence" second_window
kill -0 "$second" 2>/dev/null || fail "the second start did not keep its window open"
kill -TERM "$second"
status=0
wait "$second" || status=$?
second=
[ "$status" -ne 0 ] || fail "the second start ended with exit code 0"
kill -0 "$pid" 2>/dev/null || fail "the first window ended with the second"

# Asked to end, the window closes and the program exits normally.
kill -TERM "$pid"
for _ in $(seq 1 40); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$pid" 2>/dev/null && fail "karvelo still running 10 s after SIGTERM"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "karvelo exited with $status"
echo "window smoke test: database created, page rendered ($(convert "$work/shot.png" -format '%k' info:) colours), closed"
