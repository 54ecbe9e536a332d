#!/usr/bin/env bash
# Builds everything and runs every test: host tests (plain and sanitized), UI unit tests, end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh test
status=0
step() { echo "== $*"; "$@" || { echo "FAILED: $*" >&2; status=1; }; }

step tools/build.sh build
step ctest --test-dir build --output-on-failure -j 2
step tools/build.sh build-asan -DCHAEKPYEOLCHIM_SANITIZE=ON -DCHAEKPYEOLCHIM_APP=OFF -DCMAKE_BUILD_TYPE=Debug
step ctest --test-dir build-asan --output-on-failure -j 2
step npx vitest run
step npm run --silent test:e2e
exit $status
