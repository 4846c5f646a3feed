#!/bin/bash
# Starts the local service as scripts/run does and checks its health answer, its environment file
# and that a second start keeps the data (no second demo seeding) and the address, so links and
# environment files of the first run still reach it.
set -eu
script=$1 exe=$2
tmp=$(mktemp -d)
trap '"$script" stop "$tmp/run"; rm -rf "$tmp"' EXIT
printf 'ANALYTICS_HOST=example.test\nCORE_SERVER_URL=\n' >"$tmp/base.env"

url=$("$script" start "$exe" "$tmp/data" "$tmp/run" "$tmp/base.env")
port=${url##*:}
grep -qx "CORE_SERVER_URL=$url" "$tmp/run/.env"
grep -qx "ANALYTICS_HOST=example.test" "$tmp/run/.env"
[ "$(grep -c CORE_SERVER_URL "$tmp/run/.env")" = 1 ]
grep -q "demo accounts" "$tmp/run/localsvc.log"
grep -qx "GOOGLE_OAUTH_TOKEN_URL=$url/idp/token" "$tmp/run/.env"
grep -q "^GOOGLE_DESKTOP_CLIENT_SECRET=." "$tmp/run/.env"

health() {
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf 'GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  answer=$(cat <&3)
  exec 3<&-
  case "$answer" in
  "HTTP/1.1 200 "*'"status":"ok"'*) return 0 ;;
  *) echo "unexpected answer: $answer" >&2; return 1 ;;
  esac
}
health "$port"

"$script" stop "$tmp/run"
sleep 0.3
if health "$port" 2>/dev/null; then echo "still answering after stop" >&2; exit 1; fi

again=$("$script" start "$exe" "$tmp/data" "$tmp/run")
if [ "$again" != "$url" ]; then echo "second start moved from $url to $again" >&2; exit 1; fi
health "${again##*:}"
grep -qx "CORE_SERVER_URL=$url" "$tmp/run/.env"
if grep -q "demo accounts" "$tmp/run/localsvc.log"; then echo "demo seeded twice" >&2; exit 1; fi
echo "ok"
