#!/usr/bin/env bash
# Checks devserver-session.sh: the server answers over TLS with the exported CA, and it is gone
# once the sourcing shell exits normally or by Ctrl-C.
#   devserver_session_test.sh PROGRAM
set -euo pipefail
export KEYRONA_DEVSERVER="$1"
session="$(dirname "$0")/devserver-session.sh"
status=0

for ending in "exit 0" "kill -INT \$\$"; do
  pid_file="$(mktemp)"
  set +e
  bash -c "
    source '$session'
    devserver_start
    echo \"\$KEYRONA_DEVSERVER_PID\" > '$pid_file'
    code=\$(curl -s -o /dev/null -w '%{http_code}' --cacert \"\$KEYRONA_CA_FILE\" \
      \"\$KEYRONA_API_BASE_URL/api/rest/json/v1/user/orgkey\")
    [ \"\$code\" = 401 ] || { echo \"expected 401, got \$code\" >&2; exit 3; }
    [ \"\$KEYRONA_ACCOUNTS_URL\" = \"\$KEYRONA_API_BASE_URL\" ] || exit 4
    grep -q 'devserver: GET /api/rest/json/v1/user/orgkey 401' \"\$KEYRONA_DEVSERVER_LOG\" || exit 5
    $ending
  "
  code=$?
  set -e
  pid="$(cat "$pid_file")"
  rm -f "$pid_file"
  if [ "$ending" = "exit 0" ] && [ "$code" -ne 0 ]; then
    echo "FAIL ($ending): the session script exited with $code" >&2
    status=1
  fi
  if [ -z "$pid" ]; then
    echo "FAIL ($ending): the server did not start" >&2
    status=1
  elif kill -0 "$pid" 2>/dev/null; then
    echo "FAIL ($ending): the server $pid still runs" >&2
    kill "$pid"
    status=1
  fi
done
exit $status
