#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build with warnings as errors, once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the CSV import's fuzz target, built with
# clang, for a fixed time from its seed corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

# The server engine's tests and the e2e tests on a server use a private
# PostgreSQL server, on a Unix socket in a folder of its own, stopped at the end.
server_dir=$(mktemp -d /tmp/tarvello-pg-XXXXXX)
corpus=""
cleanup() {
  bash "$here/scripts/test_server.sh" stop "$server_dir"
  rm -rf "$server_dir" ${corpus:+"$corpus"}
}
trap cleanup EXIT
TARVELLO_PRUEBAS_SERVIDOR=$(bash "$here/scripts/test_server.sh" start "$server_dir")
export TARVELLO_PRUEBAS_SERVIDOR

# TARVELLO_JOBS caps the builds' and the tests' parallelism on a shared machine.
jobs=${TARVELLO_JOBS:-$(nproc)}

run() {  # run BUILD_DIR CMAKE_OPTIONS...
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run "$here/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLO_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$here/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  run "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTARVELLO_SANITIZE=ON

corpus=$(mktemp -d)
bash "$here/tests/fuzz/run.sh" 60 "$corpus"
