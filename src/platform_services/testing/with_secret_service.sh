#!/bin/sh
# Runs a command against a Secret Service of its own, under a temporary folder that is removed
# afterwards, so the tests of the credential store need nothing set up by hand and never touch
# the user's keyring. ORVANE_KEYRING chooses the service:
#   unlocked (the default)  a fresh GNOME Keyring in a private D-Bus session, login keyring open;
#   locked                  the same, with the login keyring locked again before the command;
#   stopped                 the same, with the keyring daemon stopped (SIGSTOP) while the command
#                           runs: its bus name is owned, but nothing answers;
#   none                    no session bus at all.
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/data" "$scratch/runtime" "$scratch/home"
chmod 700 "$scratch/runtime"

export XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime"
export HOME="$scratch/home"
unset DISPLAY WAYLAND_DISPLAY

mode=${ORVANE_KEYRING:-unlocked}
if [ "$mode" = none ]; then
  DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus" "$@" && status=0 || status=$?
  exit "$status"
fi

# The inner shell receives the command as its own arguments, so nothing is re-parsed. The
# keyring runs in the foreground of that shell so it can be stopped afterwards: it does not end
# by itself when its bus goes away.
dbus-run-session -- sh -c '
  start_keyring() {
    printf %s orvane-test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
    keyring=$!
    until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
      kill -0 "$keyring" 2>/dev/null || return 1
      sleep 0.02
    done
  }
  # The name belongs to this keyring, and the keyring is stopped, not gone.
  stopped_owner() {
    owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null)
    [ "$owner" = "(uint32 $keyring,)" ] && [ "$(cut -d " " -f 3 "/proc/$keyring/stat" 2>/dev/null)" = T ]
  }
  start_keyring || exit 1
  if [ "$0" = locked ]; then
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.Lock \
      "[objectpath \"/org/freedesktop/secrets/collection/login\"]" >/dev/null
  fi
  if [ "$0" = stopped ]; then
    # Under load a keyring that just took its name has been seen to end a moment later: the
    # tests need one that holds the name while it stays silent, so a keyring that ended is
    # started again.
    attempts=0
    kill -STOP "$keyring" 2>/dev/null
    until stopped_owner; do
      attempts=$((attempts + 1))
      if [ "$attempts" -ge 5 ]; then echo "the keyring did not stay up to be stopped" >&2; exit 1; fi
      kill -CONT "$keyring" 2>/dev/null; kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null
      start_keyring || continue
      kill -STOP "$keyring" 2>/dev/null
    done
  fi
  "$@" && status=0 || status=$?
  kill -CONT "$keyring"
  kill "$keyring"
  wait "$keyring" || true
  exit "$status"
' "$mode" "$@" && status=0 || status=$?
exit "$status"
