#!/usr/bin/env bash
# Checks a built Debian package without installing it: its entries (mode, owner, path) are
# exactly those of the expected list, its maintainer scripts are there, executable and valid
# shell, and dpkg-shlibdeps gave it its Depends.
#   check_contents.sh PACKAGE.deb EXPECTED-CONTENTS
set -euo pipefail
deb="$1" expected="$2"

status=0
actual="$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort -k3)"
wanted="$(grep -v '^#' "$expected" | sort -k3)"
if ! difference="$(diff <(echo "$wanted") <(echo "$actual"))"; then
  echo "check_contents: $deb differs from $expected (< expected, > in the package):" >&2
  echo "$difference" | grep '^[<>]' >&2
  status=1
fi

control="$(mktemp -d)"
trap 'rm -rf "$control"' EXIT
dpkg-deb --control "$deb" "$control"
for script in postinst prerm; do
  if [ ! -x "$control/$script" ]; then
    echo "check_contents: no executable $script" >&2
    status=1
  elif ! sh -n "$control/$script"; then
    echo "check_contents: $script is not valid shell" >&2
    status=1
  fi
done
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libc6 libcurl4 libsqlite3-0 libgtk-4-1; do
  if ! grep -q "\b$library\b" <<<"$depends"; then
    echo "check_contents: Depends lacks $library: $depends" >&2
    status=1
  fi
done

if [ $status -eq 0 ]; then
  echo "check_contents: $(wc -l <<<"$actual") entries as expected, maintainer scripts and Depends present"
fi
exit $status
