#!/bin/sh
# The main job on the bundled samples: copies examples/ into a scratch folder
# of the build tree and bakes the sample collection there.
# Usage: run_sample.sh <TinFill> <examples dir> <scratch dir>
set -eu
tinfill=$1
examples=$2
scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch"
cp "$examples"/* "$scratch"/
cd "$scratch"

echo "== TinFill fun (bakes fun.dat into FUN.TIN)"
"$tinfill" fun
echo "== $(wc -c < FUN.TIN) bytes in $scratch/FUN.TIN"
