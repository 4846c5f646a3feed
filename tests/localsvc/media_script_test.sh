#!/bin/bash
# Starts the media server as scripts/run and the tests do and checks what the script promises:
# loopback listeners, the admin secret and the room key only in their 0600 files (never in an argument or a log), a
# private sound server with its "mic", the same ports after a restart, and nothing left running
# after stop.
set -eu
script=$1 shim=$2
command -v janus >/dev/null || { echo "janus is not installed; skipped"; exit 0; }
tmp=$(mktemp -d)
trap '"$script" stop "$tmp/run"; rm -rf "$tmp"' EXIT
export VEBRIN_JANUS_SHIM=$shim VEBRIN_MEDIA_PRIVATE_PULSE=1

url=$("$script" start "$tmp/run")
case "$url" in ws://127.0.0.1:[0-9]*) ;; *) echo "unexpected address: $url" >&2; exit 1 ;; esac
grep -qx "JANUS_URL=$url" "$tmp/run/media.env"
secret_file=$(sed -n 's/^JANUS_ADMIN_SECRET_FILE=//p' "$tmp/run/media.env")
[ "$(stat -c %a "$secret_file")" = 600 ]
secret=$(cat "$secret_file")
[ "${#secret}" -ge 32 ]
janus_pid=$(cat "$tmp/run/janus.pid")
pulse_pid=$(cat "$tmp/run/pulse.pid")
if tr '\0' ' ' <"/proc/$janus_pid/cmdline" | grep -qF "$secret"; then echo "the secret is in argv" >&2; exit 1; fi
if grep -qF "$secret" "$tmp/run/janus.log" "$tmp/run/media.env"; then echo "the secret is in a log" >&2; exit 1; fi
# The room key (only the service makes rooms): its own 0600 file, in the plug-in's configuration,
# never in an argument, a log or the settings file.
room_key_file=$(sed -n 's/^JANUS_ROOM_KEY_FILE=//p' "$tmp/run/media.env")
[ "$(stat -c %a "$room_key_file")" = 600 ]
room_key=$(cat "$room_key_file")
[ "${#room_key}" -ge 32 ]
grep -qx "	admin_key = \"$room_key\"" "$tmp/run/janus/janus.plugin.videoroom.jcfg"
grep -q 'lock_rtp_forward = true' "$tmp/run/janus/janus.plugin.videoroom.jcfg"
if tr '\0' ' ' <"/proc/$janus_pid/cmdline" | grep -qF "$room_key"; then echo "the room key is in argv" >&2; exit 1; fi
if grep -qF "$room_key" "$tmp/run/janus.log" "$tmp/run/media.env"; then echo "the room key is in a log" >&2; exit 1; fi
tr '\0' '\n' <"/proc/$janus_pid/environ" | grep -q '^LD_PRELOAD=.*libvebrin_janus_shim.so'
grep -q 'token_auth = true' "$tmp/run/janus/janus.jcfg"
grep -q 'ws_ip = "127.0.0.1"' "$tmp/run/janus/janus.transport.websockets.jcfg"
grep -q 'admin_ws_ip = "127.0.0.1"' "$tmp/run/janus/janus.transport.websockets.jcfg"
pulse=$(sed -n 's/^PULSE_SERVER=//p' "$tmp/run/media.env")
PULSE_SERVER=$pulse pactl list short sources | grep -q $'\tmic\t'

# A restart of the server alone keeps its ports and the run's sound server.
kill -9 "$janus_pid"
while kill -0 "$janus_pid" 2>/dev/null; do sleep 0.05; done
[ "$("$script" start "$tmp/run")" = "$url" ]
[ "$(cat "$tmp/run/pulse.pid")" = "$pulse_pid" ]

new_pid=$(cat "$tmp/run/janus.pid")
"$script" stop "$tmp/run"
for pid in "$new_pid" "$pulse_pid"; do
  if kill -0 "$pid" 2>/dev/null; then echo "process $pid still runs after stop" >&2; exit 1; fi
done
echo ok
