#!/bin/sh
# Starts the real program under Xvfb, then a second one with a join link, and checks that the
# second hands over and ends at once with 0 while the first takes the link and comes to the front.
# Usage: second_start_test.sh <path of the vebrin program> [bound of the hand-off in ms, 5000]
set -u
program=$1
limit_ms=${2:-5000}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi

work=$(mktemp -d)
first_pid=""
finish() {
  if [ -n "$first_pid" ]; then kill "$first_pid" 2>/dev/null; wait "$first_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*"; echo "--- first instance log:"; cat "$work/first.log"; exit 1; }

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb
# The socket's name carries a digest of the configuration folder: one per profile.
sockets() { ls "$XDG_RUNTIME_DIR" | grep -c "^vebrin-$(id -u)-.*\.sock$"; }

"$program" >"$work/first.log" 2>&1 &
first_pid=$!

# The first instance is ready once it listens.
i=0
until [ "$(sockets)" -eq 1 ]; do
  i=$((i + 1))
  [ $i -le 200 ] || fail "the first instance never listened in $XDG_RUNTIME_DIR"
  kill -0 "$first_pid" 2>/dev/null || fail "the first instance ended early"
  sleep 0.1
done

start=$(date +%s%N)
timeout $((limit_ms / 1000 + 15)) "$program" "vebrin://j/slug?code=abc" >"$work/second.log" 2>&1
code=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ $code -eq 0 ] || { cat "$work/second.log"; fail "the second start ended with $code"; }
[ $elapsed_ms -lt "$limit_ms" ] || fail "the second start took ${elapsed_ms} ms"
echo "second start ended with 0 after ${elapsed_ms} ms"

i=0
until grep -q '^\[desktop\] second start: link vebrin://j/slug$' "$work/first.log" &&
  grep -q '^\[tray\] _bringToFront$' "$work/first.log"; do
  i=$((i + 1))
  [ $i -le 100 ] || fail "the first instance did not take the link and come to the front"
  sleep 0.1
done
grep -q 'code=abc' "$work/first.log" && fail "the invite code was logged"
kill -0 "$first_pid" 2>/dev/null || fail "the first instance is gone"
echo "PASS: the first instance took the link and came to the front"

# Another profile (another configuration folder) of the same user runs beside the first.
XDG_CONFIG_HOME="$work/config2" XDG_DATA_HOME="$work/data2" "$program" >"$work/other.log" 2>&1 &
other_pid=$!
i=0
until [ "$(sockets)" -eq 2 ]; do
  i=$((i + 1))
  if [ $i -gt 200 ] || ! kill -0 "$other_pid" 2>/dev/null; then
    kill "$other_pid" 2>/dev/null
    cat "$work/other.log"
    fail "the second profile handed over instead of running"
  fi
  sleep 0.1
done
kill "$other_pid" 2>/dev/null; wait "$other_pid" 2>/dev/null
[ "$(grep -c '^\[desktop\] second start' "$work/first.log")" -eq 1 ] || fail "the first instance heard from the second profile"
echo "PASS: a second profile runs beside the first"
