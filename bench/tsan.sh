#!/usr/bin/env bash
# bench/tsan.sh [REPEATS] — builds the host tests with ThreadSanitizer into build-tsan, runs them all
# once and the concurrent-commands test REPEATS more times (default 20), and prints the number of
# ThreadSanitizer reports. Kept out of tools/test.sh: the build alone takes several minutes here.
set -uo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-20}
build=$PWD/build-tsan
reports=$build/tsan-reports

cmake -S . -B "$build" -G Ninja -DCHAEKPYEOLCHIM_TSAN=ON -DCHAEKPYEOLCHIM_APP=OFF >/dev/null || exit 1
cmake --build "$build" -j 2 --target host_tests >/dev/null || exit 1
rm -rf "$reports" && mkdir -p "$reports"
export TSAN_OPTIONS="log_path=$reports/report second_deadlock_stack=1"

ctest --test-dir "$build" -j 2 --output-on-failure >"$build/tsan-ctest.log" 2>&1
tests_status=$?
"$build/tests/host/host_tests" --gtest_filter='ConcurrentCommands.*' --gtest_repeat="$repeats" \
  --gtest_brief=1 >"$build/tsan-repeats.log" 2>&1
repeat_status=$?

count=$(cat "$reports"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer')
grep -E 'tests passed|tests failed' "$build/tsan-ctest.log"
echo "concurrent commands under ThreadSanitizer: $repeats repeats, exit $repeat_status"
echo "ThreadSanitizer reports: $count (in $reports)"
[ "$tests_status" -eq 0 ] && [ "$repeat_status" -eq 0 ] && [ "$count" -eq 0 ]
