#!/usr/bin/env bash
# The sparse solver side by side with CHOLMOD running on an optimised BLAS:
# installs Debian's serial OpenBLAS when it is missing (as root, with
# apt-get), keeps the system's default BLAS as it was, and runs
# sparse_compare_bench with OpenBLAS first on the library path, so that only
# this benchmark uses it. Arguments go to the benchmark.
#
#   engine/bench/cholmod_openblas.sh --benchmark_filter='FactorSolve/tree:0/junctions:100000$'
#   BUILD=build-e28 engine/bench/cholmod_openblas.sh ...
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
bench=$build/engine/bench/sparse_compare_bench
if [ ! -x "$bench" ]; then
  echo "cholmod_openblas: build it first: cmake --build $build --target sparse_compare_bench" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
dir=/usr/lib/$arch/openblas-serial
if [ ! -e "$dir/libblas.so.3" ]; then
  blas=$(update-alternatives --query "libblas.so.3-$arch" 2>/dev/null | awk '/^Value:/ { print $2 }')
  lapack=$(update-alternatives --query "liblapack.so.3-$arch" 2>/dev/null | awk '/^Value:/ { print $2 }')
  apt-get install -y --no-install-recommends libopenblas0-serial >/dev/null
  # Installing registers OpenBLAS as the system's BLAS; put the old one back.
  [ -n "$blas" ] && update-alternatives --set "libblas.so.3-$arch" "$blas" >/dev/null
  [ -n "$lapack" ] && update-alternatives --set "liblapack.so.3-$arch" "$lapack" >/dev/null
fi
LD_LIBRARY_PATH=$dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} exec "$bench" "$@"
