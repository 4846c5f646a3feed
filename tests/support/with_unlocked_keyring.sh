#!/bin/sh
# Runs a command against an unlocked keyring on the current (private) session bus. The daemon that
# `--unlock` starts takes its bus name a moment after the command returns; a client asking before
# that would have the bus start a second, locked daemon, so this waits for the name first.
set -e
printf %s "$KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
        echo "with_unlocked_keyring: the keyring never took its bus name" >&2
        exit 1
    fi
    sleep 0.05
done
exec "$@"
