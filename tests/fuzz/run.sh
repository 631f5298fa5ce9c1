#!/usr/bin/env bash
# Builds the CSV import fuzzer with clang and runs it in one process.
# Usage: bash tests/fuzz/run.sh [SECONDS [CORPUS]]   (default 60, build-fuzz/corpus)
# The corpus grows in CORPUS, seeded with the spreadsheet files of
# tests/data/spreadsheet-csv; inputs that break a property are written to
# build-fuzz/artifacts/, and the run fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
corpus=${2:-$here/build-fuzz/corpus}
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTARVELLO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
ninja -C "$here/build-fuzz" csv_import_fuzz
mkdir -p "$corpus" "$here/build-fuzz/artifacts"
exec "$here/build-fuzz/tests/fuzz/csv_import_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -dict="$here/tests/fuzz/csv.dict" -artifact_prefix="$here/build-fuzz/artifacts/" \
  "$corpus" "$here/tests/data/spreadsheet-csv"
