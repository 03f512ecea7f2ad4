#!/bin/sh
# tincookie.exe on a real console: under Wine a program started on a terminal
# (here a pseudo-terminal from script(1)) writes to a Windows console, which
# Wine shows on the terminal in UTF-8. A UTF-8 cookie must show as its
# characters, not as code page 437 shows its bytes ("caf├⌐"); redirected
# output keeps the bytes. Usage: console_utf8.sh <wine> <tincookie.exe>
set -u
wine=$1
tincookie=$2
if ! command -v script > /dev/null 2>&1; then
  echo "script(1) not found (Debian: bsdutils): no terminal to give the program" >&2
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
printf '%%Caf\303\251s\r\n\r\ncaf\303\251 \342\226\240\r\n' > cafe.dat
status=0
for command in "show cafe.dat 1" "text cafe.dat" "export cafe.dat"; do
  shown=$(timeout 120 script -qec "$wine '$tincookie' $command" /dev/null)
  case $shown in
    *"caf$(printf '\303\251') $(printf '\342\226\240')"*) echo "ok   console: tincookie $command" ;;
    *) echo "FAIL console: tincookie $command showed: $shown" >&2; status=1 ;;
  esac
done
# Redirected: the bytes as they are, as on Linux.
timeout 120 "$wine" "$tincookie" show cafe.dat 1 > shown.txt
if [ "$(od -An -tx1 shown.txt | tr -d ' \n')" = "636166c3a920e296a00a" ]; then
  echo "ok   redirected: bytes kept"
else
  echo "FAIL redirected: $(od -An -c shown.txt)" >&2
  status=1
fi
exit $status
