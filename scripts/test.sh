#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAQ_BUILD_TESTS=ON -DAQ_BUILD_BENCHMARKS=ON -DAQ_BUILD_DESKTOP=ON -DAQ_BUILD_LEAKBAL=ON -DAQ_SANITIZED_TESTS=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
