#!/usr/bin/env bash
# Checks the desktop entry: desktop-file-validate finds nothing to say about it, and its name is
# the host app's GtkApplication id, which desktops use to match the window to the entry.
#   check_desktop_entry.sh DESKTOP_FILE_VALIDATE ENTRY GTK_HOST_APP_HEADER
set -euo pipefail
validate="$1" entry="$2" header="$3"

status=0
report="$("$validate" "$entry" 2>&1)" || status=1
if [ -n "$report" ]; then
  echo "desktop-file-validate: $report" >&2
  status=1
fi
id="$(sed -n 's/.*kApplicationId = "\([^"]*\)".*/\1/p' "$header")"
if [ -z "$id" ]; then
  echo "no kApplicationId in $header" >&2
  status=1
elif [ "$(basename "$entry" .desktop)" != "$id" ]; then
  echo "$(basename "$entry") is not named after the application id $id" >&2
  status=1
fi
exit $status
