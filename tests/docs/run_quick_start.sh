#!/bin/bash
# Runs the README's quick start as a newcomer pastes it: the code block under
# "## Quick start", taken from README.md itself so that the two cannot drift,
# line by line in a fresh temporary directory, with the installed programs
# first on the PATH (and root's PATH, without /usr/games, where Debian puts
# fortune: the block must reach it itself). Any line
# that fails stops the run. Then checks what the lines should have made.
# Usage: run_quick_start.sh <README.md> [<cmake> <build dir>]
#   Alone, it runs the programs installed on the PATH (the Debian package).
#   With a build tree, it installs that into a scratch prefix first, and the
#   block finds the examples under that prefix as it would under any other.
#   Exits 77 (skipped) where fortune-mod is missing.
set -euo pipefail
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cmake=${2:-}
build=${3:-}

fail() {
  echo "quick start: FAIL: $*" >&2
  exit 1
}

block=$(awk '
  /^## / { inSection = ($0 == "## Quick start") }
  inSection && /^```sh$/ { inCode = 1; next }
  inCode && /^```$/ { exit }
  inCode { print }' "$readme")
[ -n "$block" ] || fail "no \`\`\`sh block under '## Quick start' in $readme"

export PATH="${PATH//:\/usr\/games/}"
for program in strfile fortune; do
  PATH="$PATH:/usr/games" command -v "$program" > /dev/null ||
    { echo "quick start: skipped: $program is not installed (Debian: fortune-mod)"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -n "$cmake" ]; then
  prefix=$scratch/prefix
  "$cmake" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install"; }
  export PATH="$prefix/bin:$PATH"
fi
for program in TinFill UNTIN tincookie; do
  command -v "$program" > /dev/null || fail "$program is not on the PATH ($PATH)"
done
mkdir "$scratch/work"
cd "$scratch/work"
# The block as pasted: the first line that fails ends the run and is named.
# Nothing may go to standard error: the programs are quiet on success.
{
  echo "trap 'echo \"quick start: this line failed: \$BASH_COMMAND\" >&3' ERR"
  printf '%s\n' "$block"
} > "$scratch/quick-start.sh"
status=0
bash -eu -o pipefail "$scratch/quick-start.sh" > "$scratch/output.log" 2> "$scratch/errors.log" 3>&2 ||
  status=$?
cat "$scratch/output.log"
if [ "$status" != 0 ] || [ -s "$scratch/errors.log" ]; then
  cat "$scratch/errors.log" >&2
  fail "the quick start ended with status $status and $(wc -l < "$scratch/errors.log") lines on standard error"
fi

# What the lines should have made, wherever the block put it.
made=$(find "$scratch/work" -name SAYINGS.TIN -print -quit)
[ -n "$made" ] || fail "no SAYINGS.TIN was baked"
work=$(dirname "$made")
tincookie check "$work/SAYINGS.TIN" | grep -q ' 3 cookies' || fail "SAYINGS.TIN does not hold the 3 cookies"
grep -q 'Many hands make light work.' "$scratch/output.log" || fail "the cookie added last was not shown"
[ "$(od -An -tu1 -j33 -N1 "$work/OLD.TIN" | tr -d ' ')" = 21 ] || fail "OLD.TIN was not baked again in the current layout"
tincookie check "$work/PROVERBS.TIN" | grep -q ' 2 cookies' || fail "PROVERBS.TIN does not hold the 2 proverbs"
echo "quick start: ok"
