#!/bin/sh
# Renders each manual page with every groff warning switched on, for the
# PostScript device (groff's default) and for a UTF-8 terminal, in the Linux
# wording and in the Windows .zip's, and fails on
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
  # -rwindows=1: the wording of the Windows .zip.
  for host in posix windows; do
    wording=
    [ $host = windows ] && wording=-rwindows=1
    for device in ps utf8; do
      # shellcheck disable=SC2086 # no option at all for the Linux wording
      messages=$("$groff" -man -ww -z -T"$device" $wording "$page" 2>&1)
      rc=$?
      if [ $rc -ne 0 ] || [ -n "$messages" ]; then
        echo "FAIL $page (-T$device, $host, exit $rc):" >&2
        echo "$messages" >&2
        status=1
      else
        echo "ok   $page (-T$device, $host)"
      fi
    done
  done
done
exit $status
