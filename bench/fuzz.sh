#!/usr/bin/env bash
# bench/fuzz.sh [RUNS] — builds the libFuzzer targets of fuzz/ with clang into build-fuzz and runs each
# for RUNS executions (default 1000000), then the page's PDF readers (fuzz/pdf/, a mutation fuzzer
# in Node, seeded from fuzz/seeds/pdf_readers) for as many, printing executions and findings per
# target. A finding's input is kept in build-fuzz/findings/<target>/. Exit status 1 when anything
# was found.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000000}
build=$PWD/build-fuzz
targets=(bridge_dispatch_fuzz library_json_fuzz handoff_fuzz cover_key_fuzz intake_paths_fuzz)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCHAEKPYEOLCHIM_FUZZ=ON -DCHAEKPYEOLCHIM_APP=OFF \
  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j 2 --target "${targets[@]}" >/dev/null || exit 1

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target findings=$build/findings/$target log=$build/$target.log
  mkdir -p "$corpus" "$findings"
  start=$(date +%s)
  # -timeout makes an input that runs 10 s a hang finding; leaks are findings through LeakSanitizer.
  "$build/fuzz/$target" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$PWD/fuzz/seeds/$target" >"$log" 2>&1
  code=$?
  executions=$(grep -oP '^stat::number_of_executed_units: *\K[0-9]+' "$log" || grep -oP '^#\K[0-9]+' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  echo "$target: ${executions:-0} executions in $(( $(date +%s) - start )) s, exit $code, $found findings"
  if [ "$code" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -m 3 -E 'ERROR|broken rule|SUMMARY' "$log" | sed 's/^/  /'
  fi
done

# The page's readers: each input within 100 ms of CPU, 512 MiB of heap and 30 seconds, or a finding.
npx esbuild fuzz/pdf/run.ts --bundle --platform=node --format=cjs --log-level=warning --outfile="$build/pdf-readers.cjs" || exit 1
for target in xref pageTreeTail scanOpening soleImage jpeg outline; do
  findings=$build/findings/pdf_$target log=$build/pdf_$target.log
  start=$(date +%s)
  node "$build/pdf-readers.cjs" "$target" "$runs" "$findings" "$PWD/fuzz/seeds/pdf_readers" >"$log" 2>&1
  code=$?
  executions=$(grep -oP "^$target: \K[0-9]+(?= executions,)" "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  echo "pdf_$target: ${executions:-0} executions in $(( $(date +%s) - start )) s, exit $code, $found findings"
  if [ "$code" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -m 3 '^finding' "$log" | sed 's/^/  /'
  fi
done
exit $status
