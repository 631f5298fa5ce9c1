#!/usr/bin/env bash
# Fails when a Qt Test assertion macro appears in the GoogleTest tests: inside
# a GoogleTest test such a macro reports to Qt Test's own log and returns, so
# its failure passes silently.
#   no_qt_test_assertions.sh TESTS_DIR
set -euo pipefail
found=$(grep -rnE '\b(QCOMPARE|QVERIFY2?|QVERIFY_THROWS_[A-Z_]+|QTRY_[A-Z_]+|QFAIL|QSKIP|QEXPECT_FAIL)\s*\(' \
  --include='*.cpp' --include='*.h' "$1" || true)
if [ -n "$found" ]; then
  echo "Qt Test assertion macros in GoogleTest files (wait with QTest::qWaitFor, assert with GoogleTest):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no Qt Test assertion macro in $1"
