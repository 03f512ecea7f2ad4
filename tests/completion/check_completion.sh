#!/bin/bash
# Installs the build tree into a scratch prefix, has bash-completion find the
# installed completion there as it finds any other (by the command's name),
# and completes a table of command lines in a scratch folder of collections.
# Without bash-completion the installed file is sourced directly, and the run
# says so.
# Usage: check_completion.sh <cmake> <build dir>
set -euo pipefail
cmake=$1
build=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }
completions=$prefix/share/bash-completion/completions
for program in TinFill UNTIN tincookie; do
  [ -f "$completions/$program" ] || fail "share/bash-completion/completions/$program not installed"
done

loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
  # As in an interactive shell: the loader, and the prefix among the data dirs.
  export XDG_DATA_DIRS=$prefix/share
  # shellcheck disable=SC1090
  source "$loader"
  for program in TinFill UNTIN tincookie; do
    __load_completion "$program" || fail "bash-completion did not load a completion for $program"
  done
else
  echo "bash-completion not installed: sourcing $completions/tincookie directly"
  # shellcheck disable=SC1091
  source "$completions/tincookie"
fi
for program in TinFill UNTIN tincookie; do
  complete -p "$program" > /dev/null 2>&1 || fail "no completion registered for $program"
done

work=$scratch/work
mkdir -p "$work/sub" "$work/my dir"
cd "$work"
touch -- fun.dat OLD.TIN Mixed.Dat new.tin quotes.v2.dat notes.txt sub/inner.DAT sub/inner.txt \
  "my dir/spaced.dat" fortunes -odd.dat
mkdir decoy.dat

# Completes the words of a command line, the last being the one under the
# cursor, and compares the sorted offers with the expected ones.
expect() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$1" | sed -E 's/.* -F ([^ ]+) .*/\1/')
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$*': offered [$got], expected [$expected]" >&2
    failures=$((failures + 1))
  fi
}

# TinFill takes a cookie text file's base name; UNTIN a datafile's.
expect "-odd Mixed decoy.dat fun my dir quotes.v2.dat sub" TinFill ''
expect "fun" TinFill f
expect "Mixed" TinFill M
expect "sub/inner" TinFill sub/
expect "my dir/spaced" TinFill "my dir/"
expect "--help --version" TinFill --
expect "" TinFill fun ''
expect "OLD decoy.dat my dir new sub" UNTIN ''
expect "OLD" UNTIN O
expect "--version" UNTIN --v
# tincookie: its commands, each command's options, files of any name.
expect "check export find import list show text" tincookie ''
expect "--help --version" tincookie --
expect "show" tincookie sh
expect "-- --equal --length --long --seed --short --which" tincookie show --
expect "" tincookie show --seed ''
expect "" tincookie show --length ''
expect "OLD.TIN" tincookie show --seed 7 O
expect "-- --description --fortune --output --paragraphs --strict -o" tincookie import -
expect "fortunes fun.dat" tincookie import -o f
expect "fortunes fun.dat" tincookie import --output f
expect "" tincookie import --description ''
expect "fortunes fun.dat" tincookie import f
expect "-- -E -F -G -i -l" tincookie find -
expect "" tincookie find ''
expect "" tincookie find -i ''
expect "fortunes fun.dat" tincookie find -i pattern f
expect "sub/inner.DAT sub/inner.txt" tincookie check fun.dat sub/
expect "new.tin notes.txt" tincookie list n
expect "--" tincookie text --
expect "-odd.dat" tincookie check -- -o
expect "" tincookie nonsense ''

[ "$failures" = 0 ] || fail "$failures completions differ"
echo "completion: ok"
