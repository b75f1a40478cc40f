# shellcheck shell=bash
# Runs keyrona-devserver for the lifetime of a shell script (the demo, manual sessions).
# Source this file, then:
#
#   devserver_start [keyrona-devserver options...]
#
# starts the server on a free port, waits for its base URL and exports
#   KEYRONA_API_BASE_URL, KEYRONA_ACCOUNTS_URL  the base URL (one listener serves both)
#   KEYRONA_CA_FILE                            the development CA to trust
#   KEYRONA_DEVSERVER_PID, KEYRONA_DEVSERVER_LOG
# and stops the server when the shell exits, including on Ctrl-C and SIGTERM.
#
# KEYRONA_DEVSERVER     the program (default: build/dev/bin/keyrona-devserver of this checkout)
# KEYRONA_DEVSERVER_STATE_DIR  its state directory (default: a new temporary directory)

devserver_stop() {
  if [ -n "${KEYRONA_DEVSERVER_PID:-}" ]; then
    kill -TERM "$KEYRONA_DEVSERVER_PID" 2>/dev/null || true
    wait "$KEYRONA_DEVSERVER_PID" 2>/dev/null || true
    KEYRONA_DEVSERVER_PID=""
  fi
  if [ -n "${KEYRONA_DEVSERVER_URL_FD:-}" ]; then
    exec {KEYRONA_DEVSERVER_URL_FD}<&-
    KEYRONA_DEVSERVER_URL_FD=""
  fi
}

devserver_start() {
  local root program state url
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  program="${KEYRONA_DEVSERVER:-$root/build/dev/bin/keyrona-devserver}"
  state="${KEYRONA_DEVSERVER_STATE_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/keyrona-devserver.XXXXXX")}"
  KEYRONA_DEVSERVER_LOG="$state/devserver.log"
  trap devserver_stop EXIT
  trap 'devserver_stop; trap - INT; kill -INT $$' INT
  trap 'devserver_stop; trap - TERM; kill -TERM $$' TERM
  # The server's stdout stays open on this descriptor: its first line is the base URL.
  exec {KEYRONA_DEVSERVER_URL_FD}< <(exec "$program" --port 0 --state-dir "$state" "$@" \
    2>"$KEYRONA_DEVSERVER_LOG")
  KEYRONA_DEVSERVER_PID=$!
  if ! read -r -t 120 url <&"$KEYRONA_DEVSERVER_URL_FD" || [ -z "$url" ]; then
    echo "devserver: did not start; see $KEYRONA_DEVSERVER_LOG" >&2
    devserver_stop
    return 1
  fi
  export KEYRONA_API_BASE_URL="$url"
  export KEYRONA_ACCOUNTS_URL="$url"
  export KEYRONA_CA_FILE="$state/ca.pem"
  export KEYRONA_DEVSERVER_PID KEYRONA_DEVSERVER_LOG
}
