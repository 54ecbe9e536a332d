#!/usr/bin/env bash
# tools/build.sh DIR [cmake options...]: configure and build the host (and the UI it embeds) into DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
