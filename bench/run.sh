#!/usr/bin/env bash
# bench/run.sh BUILD_DIR — builds the corpus tree if needed and runs every benchmark once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: bench/run.sh BUILD_DIR}
corpus=$build/corpus
../shared/corpus/make-corpus "$corpus" --tree >/dev/null
"$build/bench/read_range_bench"
"$build/bench/list_pdfs_bench" "$corpus/tree/big"
