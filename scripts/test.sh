#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build with warnings as errors, once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the CSV import's fuzz target, built with
# clang, for a fixed time from its seed corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

run() {  # run BUILD_DIR CMAKE_OPTIONS...
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

run "$here/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLO_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$here/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  run "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTARVELLO_SANITIZE=ON

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
bash "$here/tests/fuzz/run.sh" 60 "$corpus"
