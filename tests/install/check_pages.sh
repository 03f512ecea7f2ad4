#!/bin/sh
# Renders each manual page with every groff warning switched on, for the
# PostScript device (groff's default) and for a UTF-8 terminal, and fails on
# any message: a warning there is a page that shows wrong somewhere.
# Usage: check_pages.sh <groff> <page>...
set -u
groff=$1
shift
if ! command -v "$groff" > /dev/null 2>&1; then
  echo "groff not found: install Debian's groff-base" >&2
  exit 1
fi
[ $# -gt 0 ] || { echo "no manual pages given" >&2; exit 1; }

status=0
for page in "$@"; do
  for device in ps utf8; do
    messages=$("$groff" -man -ww -z -T"$device" "$page" 2>&1)
    rc=$?
    if [ $rc -ne 0 ] || [ -n "$messages" ]; then
      echo "FAIL $page (-T$device, exit $rc):" >&2
      echo "$messages" >&2
      status=1
    else
      echo "ok   $page (-T$device)"
    fi
  done
done
exit $status
