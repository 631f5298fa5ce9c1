#!/usr/bin/env bash
# Builds the CSV import fuzzer with clang and runs it in one process.
# Usage: bash tests/fuzz/run.sh [SECONDS]   (default 60)
# The corpus grows in build-fuzz/corpus; inputs that break a property are
# written to build-fuzz/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
bash "$here/scripts/setup.sh" fuzz
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARVELLO_FUZZ=ON >/dev/null
ninja -C "$here/build-fuzz" csv_import_fuzz
mkdir -p "$here/build-fuzz/corpus" "$here/build-fuzz/artifacts"
exec "$here/build-fuzz/tests/fuzz/csv_import_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -dict="$here/tests/fuzz/csv.dict" -artifact_prefix="$here/build-fuzz/artifacts/" \
  "$here/build-fuzz/corpus" "$here/tests/data/spreadsheet-csv"
