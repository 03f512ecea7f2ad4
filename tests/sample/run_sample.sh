#!/bin/sh
# The main job on the bundled samples: copies examples/ into a scratch folder
# of the build tree, bakes the sample collection there, converts the
# earlier-layout OLD.TIN back to text and bakes that text in the current layout.
# Usage: run_sample.sh <TinFill> <examples dir> <scratch dir> <UNTIN>
set -eu
tinfill=$1
examples=$2
scratch=$3
untin=$4

rm -rf "$scratch"
mkdir -p "$scratch"
cp "$examples"/* "$scratch"/
cd "$scratch"

echo "== TinFill fun (bakes fun.dat into FUN.TIN)"
"$tinfill" fun
echo "== $(wc -c < FUN.TIN) bytes in $scratch/FUN.TIN"

echo "== UNTIN old (converts the earlier-layout OLD.TIN into OLD.Dat)"
"$untin" old
echo "== $(wc -c < OLD.Dat) bytes in $scratch/OLD.Dat"

echo "== TinFill old (bakes OLD.Dat into a current-layout OLD.TIN)"
"$tinfill" old
echo "== $(wc -c < OLD.TIN) bytes in $scratch/OLD.TIN"
