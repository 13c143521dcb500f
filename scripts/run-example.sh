#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs it on a bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target aquora2run
example=${1:-examples/town.inp}
report=${2:-build/town.rpt}
build/engine/aquora2run "$example" "$report"
