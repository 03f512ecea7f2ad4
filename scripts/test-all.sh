#!/usr/bin/env bash
# Builds and runs every test: the release build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, the fuzz targets briefly (when
# clang is present) and, as root, the Debian package installed and removed
# (skipped where a tinfill package is installed already: it would be removed),
# and the Windows programs, cross-built and tested under Wine.
#
# Stages that leave a CPU idle run beside others: the Windows part (a cross
# build, then tests that mostly wait for Wine) beside the Linux tests, and the
# fuzz targets (one process each) beside the sanitizer build's tests. A stage
# run beside others writes to a log of its own under build/logs, shown when it
# ends. Builds use as many jobs as the machine has CPUs (CMAKE_BUILD_PARALLEL_LEVEL).
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
logs=build/logs
mkdir -p "$logs"

step() { printf '\n==== %s\n' "$*"; }
seconds() { date +%s; }
start=$(seconds)
declare -A begun ended

# Runs a stage beside the others: `beside NAME COMMAND...`; `await NAME` waits
# for it, shows its log and fails the whole when it failed.
declare -A stagePids
# A failure in the foreground ends the stages still running beside it.
stopStagesBeside() {
  local name
  for name in "${!stagePids[@]}"; do
    [ -n "${ended[$name]:-}" ] || kill "${stagePids[$name]}" 2>/dev/null || true
  done
}
trap stopStagesBeside EXIT
beside() {
  local name=$1
  shift
  begun[$name]=$(seconds)
  step "$name: started beside the rest (log: $logs/$name.log)"
  "$@" >"$logs/$name.log" 2>&1 &
  stagePids[$name]=$!
}
await() {
  local name=$1 status=0
  wait "${stagePids[$name]}" || status=$?
  ended[$name]=$(seconds)
  step "$name: ended after $((ended[$name] - begun[$name])) s (exit $status); its log:"
  cat "$logs/$name.log"
  [ "$status" -eq 0 ] || { echo "test-all: $name FAILED"; exit "$status"; }
}
# A stage in the foreground, timed.
inTurn() {
  local name=$1
  shift
  begun[$name]=$(seconds)
  step "$name"
  "$@"
  ended[$name]=$(seconds)
}

packageCheck() {
  if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null &&
    dpkg-query -W -f='${Status}' tinfill 2>/dev/null | grep -q "install ok installed"; then
    echo "Debian package check skipped: a tinfill package is installed, and the check would remove it"
  elif [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null; then
    bash .ci/package-check build/ci
  else
    echo "Debian package check skipped (needs root and dpkg)"
  fi
}

inTurn "release build (warnings as errors)" bash -c 'cmake --preset ci && cmake --build --preset ci'
beside windows bash .ci/windows-run
inTurn "release tests" ctest --preset ci
inTurn "Debian package: install, run, remove" packageCheck
inTurn "AddressSanitizer + UndefinedBehaviorSanitizer build" \
  bash -c 'cmake --preset asan-ubsan && cmake --build --preset asan-ubsan'
beside fuzz bash .ci/fuzz-smoke
inTurn "AddressSanitizer + UndefinedBehaviorSanitizer tests" ctest --preset asan-ubsan
await fuzz
await windows

step "all tests passed in $(($(seconds) - start)) s"
for name in "${!begun[@]}"; do
  printf '  %-55s %5d s\n' "$name" $((ended[$name] - begun[$name]))
done
