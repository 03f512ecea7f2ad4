#!/bin/sh
# The manual pages as the Windows .zip carries them speak of what Windows has:
# no signals, no man, no chmod, ulimit or /dev/null.
# Usage: check_windows_pages.sh <rendered page>...
set -u
[ $# -gt 0 ] || { echo "no pages given" >&2; exit 1; }
status=0
for page in "$@"; do
  if [ ! -s "$page" ]; then
    echo "FAIL $page: missing or empty" >&2
    status=1
    continue
  fi
  found=$(grep -n -E '[Ss]ignal|SIG[A-Z]{2,}|\bman\b|chmod|ulimit|/dev/|nohup|\b130\b' "$page")
  if [ -n "$found" ]; then
    echo "FAIL $page speaks of what Windows has not:" >&2
    echo "$found" >&2
    status=1
  else
    echo "ok   $page"
  fi
done
exit $status
