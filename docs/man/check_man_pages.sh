#!/usr/bin/env bash
# Formats each manual page as man would and fails on any warning of groff (bad macros, lines that
# do not fit, unknown escapes) or a page without its NAME section, which apropos reads.
#   check_man_pages.sh MAN PAGE.1.gz...
set -euo pipefail
man_program="$1"
shift

status=0
for page in "$@"; do
  warnings="$(MANWIDTH=80 "$man_program" --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)" || {
    echo "$page: man failed" >&2
    status=1
  }
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
  name_line="$(MANWIDTH=80 "$man_program" -E UTF-8 -l "$page" 2>/dev/null |
    sed -n '/^NAME$/{n;p;q}' | tr -s ' ')"
  expected="$(basename "$page" .1.gz) - "
  if [[ "$name_line" != *"$expected"* ]]; then
    echo "$page: the NAME section does not start with \"$expected\"" >&2
    status=1
  fi
done
exit $status
