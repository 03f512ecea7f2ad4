#!/bin/sh
# Installs the build tree into a scratch prefix and uses it as a user would:
# the installed programs on copies of the bundled samples, in a folder outside
# the build tree, and the installed manual pages rendered by man (or groff).
# Usage: check_install.sh <cmake> <build dir> <examples dir> <expect UNTIN: 0|1>
#        [<expect tincookie: 0|1>]
set -eu
cmake=$1
build=$2
examples=$3
expectUntin=$4
expectTincookie=${5:-0}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
work=$scratch/work
mkdir -p "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs a program, keeps its output in $work/out and $work/err, and checks
# the exit status.
expectStatus() {
  want=$1
  shift
  set +e
  "$@" > "$scratch/out" 2> "$scratch/err"
  got=$?
  set -e
  if [ "$got" -ne "$want" ]; then
    cat "$scratch/out" "$scratch/err" >&2
    fail "$* exited with $got, expected $want"
  fi
}

"$cmake" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }

programs=TinFill
pages="man1/TinFill.1.gz man5/tincookie.5.gz"
if [ "$expectUntin" = 1 ]; then
  programs="$programs UNTIN"
  pages="$pages man1/UNTIN.1.gz"
fi
if [ "$expectTincookie" = 1 ]; then
  programs="$programs tincookie"
  pages="$pages man1/tincookie.1.gz"
fi
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed"
done
for page in $pages; do
  [ -f "$prefix/share/man/$page" ] || fail "share/man/$page not installed"
done
for licence in LICENSE copyright; do
  [ -f "$prefix/share/doc/tinfill/$licence" ] || fail "share/doc/tinfill/$licence not installed"
done

# The installed programs from the PATH, in a folder of their own.
PATH=$prefix/bin:$PATH
export PATH
cp "$examples/fun.dat" "$work/"
cd "$work"
expectStatus 0 TinFill fun
[ -f FUN.TIN ] || fail "TinFill fun made no FUN.TIN"
grep -q "^Found [0-9]* cookies" "$scratch/out" || fail "no Found line"
[ ! -e 'FUN.$$$' ] || fail "the work file stayed"
# Byte 33 is the version of the current layout.
[ "$(od -An -tu1 -j33 -N1 FUN.TIN | tr -d ' ')" = 21 ] || fail "FUN.TIN is not version 21"

# From another directory, naming the collection by its path.
mkdir sub
cp "$examples/fun.dat" sub/
cd /
expectStatus 0 TinFill "$work/sub/fun.txt"
cmp -s "$work/FUN.TIN" "$work/sub/FUN.TIN" || fail "the two runs baked different files"
cd "$work"

if [ "$expectUntin" = 1 ]; then
  expectStatus 2 UNTIN
  grep -q "Usage: UNTIN" "$scratch/err" || fail "UNTIN showed no usage on standard error"
  # The earlier-layout sample, when the tree bundles one.
  old=
  for candidate in "$examples"/*; do
    name=$(basename "$candidate" | tr '[:lower:]' '[:upper:]')
    [ "$name" = OLD.TIN ] && old=$candidate
  done
  if [ -n "$old" ]; then
    cp "$old" "$work/OLD.TIN"
    expectStatus 0 UNTIN old
    [ -f OLD.Dat ] || fail "UNTIN old made no OLD.Dat"
    expectStatus 0 TinFill old
    [ -f OLD.TIN ] || fail "TinFill old made no OLD.TIN"
  else
    echo "no earlier-layout sample under $examples: UNTIN checked on its usage only"
  fi
fi

if [ "$expectTincookie" = 1 ]; then
  expectStatus 0 tincookie check fun.dat
  grep -q "^fun.dat: [0-9]* cookies" "$scratch/out" || fail "tincookie check fun.dat showed no summary"
  expectStatus 0 tincookie check FUN.TIN
  grep -q "^FUN.TIN: layout 21, [0-9]* cookies, whole" "$scratch/out" || fail "FUN.TIN is not whole"
  expectStatus 0 tincookie show FUN.TIN 1
  [ -s "$scratch/out" ] || fail "tincookie show FUN.TIN 1 showed nothing"
  expectStatus 2 tincookie
fi

# The installed pages, as man shows them.
for page in $pages; do
  file=$prefix/share/man/$page
  name=$(basename "$page" | sed 's/\.[1-9]\.gz$//')
  if command -v man > /dev/null 2>&1; then
    MANPAGER=cat MANWIDTH=80 man -l "$file" > "$scratch/out" 2> "$scratch/err" ||
      { cat "$scratch/err" >&2; fail "man -l $page"; }
  else
    gzip -dc "$file" | groff -man -Tutf8 -ww -P-cbou > "$scratch/out" 2> "$scratch/err" ||
      { cat "$scratch/err" >&2; fail "groff $page"; }
  fi
  grep -q "^NAME" "$scratch/out" || fail "$page: no NAME section rendered"
  grep -q "^ *$name " "$scratch/out" || fail "$page: does not name $name"
  echo "ok   $page"
done
echo "ok   installed tree under a scratch prefix"
