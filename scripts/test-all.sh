#!/usr/bin/env bash
# Builds and runs every test: the release build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, the fuzz targets briefly (when
# clang is present) and, as root, the Debian package installed and removed
# (skipped where a tinfill package is installed already: it would be removed),
# and last the Windows programs, cross-built and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n==== %s\n' "$*"; }

step "release build (warnings as errors) and tests"
cmake --workflow --preset test

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake --workflow --preset asan-ubsan

step "fuzz targets, briefly"
bash .ci/fuzz-smoke

if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null &&
  dpkg-query -W -f='${Status}' tinfill 2>/dev/null | grep -q "install ok installed"; then
  step "Debian package check skipped: a tinfill package is installed, and the check would remove it"
elif [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null; then
  step "Debian package: install, run, remove"
  bash .ci/package-check build/ci
else
  step "Debian package check skipped (needs root and dpkg)"
fi

step "Windows programs: MinGW-w64 cross build, tests under Wine, .zip"
bash .ci/windows-run

step "all tests passed"
