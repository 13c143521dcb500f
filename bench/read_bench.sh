#!/usr/bin/env bash
# Reading benchmark on generated grid networks of 10,000 and 100,000
# junctions (written by gen_network):
#  1. the whole process `aquora2run FILE REPORT`: median wall time of RUNS
#     runs per size and the ratio of the medians. aquora2run runs the whole
#     simulation, so this includes the hydraulic solution and the report;
#  2. reading alone (AQopen + AQclose in one process, engine_bench's
#     BM_ReadInput): the medians of RUNS repetitions and their ratio.
# A ratio near 10 means the time grows in proportion to the file's size.
#
#   bench/read_bench.sh                          # uses build/
#   BUILD=build-release RUNS=9 bench/read_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-7}
gen=$build/engine/bench/gen_network
run=$build/engine/aquora2run
bench=$build/engine/bench/engine_bench
for tool in "$gen" "$run" "$bench"; do
  if [ ! -x "$tool" ]; then
    echo "read_bench: build the tools first:" \
         "cmake --build $build --target gen_network aquora2run engine_bench" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }

echo "Whole process: aquora2run FILE REPORT, median of $runs runs"
declare -A whole
for n in 10000 100000; do
  input=$tmp/grid$n.inp
  "$gen" "$n" "$input" grid
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    if ! "$run" "$input" "$tmp/grid$n.rpt" > /dev/null 2>&1; then
      echo "read_bench: aquora2run failed on $input" >&2
      exit 1
    fi
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
  done | median > "$tmp/median$n"
  whole[$n]=$(cat "$tmp/median$n")
  printf '  %7d junctions  %9d bytes  %9s ms\n' "$n" "$(stat -c %s "$input")" "$(ms "${whole[$n]}")"
done
awk -v a="${whole[10000]}" -v b="${whole[100000]}" 'BEGIN { printf "  ratio 100,000 / 10,000: %.2f\n", b / a }'

echo "Reading alone: AQopen + AQclose (engine_bench BM_ReadInput), median of $runs repetitions"
"$bench" --benchmark_filter='BM_ReadInput/(10000|100000)$' --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2> /dev/null > "$tmp/read.csv"
awk -F, '
  /BM_ReadInput\/[0-9]+_median/ {
    name = $1; gsub(/"/, "", name); split(name, part, "[/_]"); n = part[3]
    t[n] = $3; unit = $5
    printf "  %7d junctions  %9.1f %s\n", n, $3, unit
  }
  END { if (t[10000] > 0) printf "  ratio 100,000 / 10,000: %.2f\n", t[100000] / t[10000] }' "$tmp/read.csv"
