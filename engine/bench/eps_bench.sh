#!/usr/bin/env bash
# Extended-period benchmark: a 24-hour run with hourly steps of generated grid
# (or, with SHAPE=tree, branched) networks of 10,000 and 100,000 junctions, as a whole process
# (`aquora2run INPUT REPORT RESULTS`: reading, hydraulics with the hydraulics
# file, the results file with its 25 periods, the report). Prints the wall
# time and peak memory (maximum resident set size) of each run, the median
# of RUNS runs, and the sizes of the results file against its format.
#
# The networks come from gen_network; this script adds a 24-hour demand
# pattern (the default pattern "1"), two tanks and the times.
#
#   engine/bench/eps_bench.sh                  # uses build/
#   BUILD=build-eps RUNS=3 engine/bench/eps_bench.sh
#   SHAPE=tree SIZES="100000 1000000" engine/bench/eps_bench.sh
#   KEEP=DIR engine/bench/eps_bench.sh         # also leaves the inputs in DIR
#   REPORT=all engine/bench/eps_bench.sh       # every node and link tabulated
#                                              # for every period in the report
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
runs=${RUNS:-3}
sizes=${SIZES:-"10000 100000"}
shape=${SHAPE:-grid}
gen=$build/engine/bench/gen_network
run=$build/engine/aquora2run
for tool in "$gen" "$run"; do
  if [ ! -x "$tool" ]; then
    echo "eps_bench: build the tools first: cmake --build $build --target gen_network aquora2run" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Peak memory: GNU time when it is there, else the VmHWM of the process read
# from /proc while it runs.
measure() {  # measure OUT_FILE COMMAND... ; writes "seconds kilobytes"
  local out=$1; shift
  if /usr/bin/time -f "%e %M" -o "$out.time" "$@" >/dev/null 2>&1; then
    cat "$out.time" > "$out"
    return 0
  fi
  if [ -x /usr/bin/time ]; then return 1; fi
  local start end hwm=0 pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && [ "$v" -gt "$hwm" ] && hwm=$v
    sleep 0.02
  done
  wait "$pid" || return 1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v kb="$hwm" 'BEGIN { printf "%.2f %d\n", ns / 1e9, kb }' > "$out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_input() {  # make_input N FILE
  local n=$1 file=$2 mid=$(( $1 / 2 )) quarter=$(( $1 / 4 ))
  "$gen" "$n" "$tmp/base.inp" "$shape"
  # Everything before [END], then the extra sections.
  sed '/^\[END\]/,$d' "$tmp/base.inp" > "$file"
  cat >> "$file" <<EXTRA

[TANKS]
;ID  Elev  InitLvl  MinLvl  MaxLvl  Diam
 T1   110   20       2       35      60
 T2   105   20       2       35      60

[PIPES]
 PT1  J$mid      T1  500  12  110
 PT2  J$quarter  T2  500  12  110

[PATTERNS]
 1  0.5 0.45 0.4 0.4 0.45 0.6 0.9 1.3 1.5 1.4 1.3 1.2
 1  1.1 1.05 1.0 1.05 1.15 1.35 1.5 1.4 1.2 0.95 0.75 0.6

[TIMES]
 DURATION           24:00
 HYDRAULIC TIMESTEP 1:00
 PATTERN TIMESTEP   1:00
 REPORT TIMESTEP    1:00
EXTRA
  if [ "${REPORT:-}" = all ]; then
    printf '\n[REPORT]\n NODES ALL\n LINKS ALL\n' >> "$file"
  fi
  printf '\n[END]\n' >> "$file"
}

printf "%-9s %6s %6s %10s %12s %12s %14s %12s\n" junctions nodes links "time (s)" "peak (MB)" "results (MB)" "formula (MB)" "report (MB)"
for n in $sizes; do
  input=$tmp/$shape$n.inp
  make_input "$n" "$input"
  if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp "$input" "$KEEP/"; fi
  times=()
  peak=0
  for i in $(seq "$runs"); do
    if ! measure "$tmp/m" "$run" "$input" "$tmp/r.rpt" "$tmp/r.out"; then
      echo "eps_bench: the run of $n junctions failed:" >&2
      "$run" "$input" "$tmp/r.rpt" "$tmp/r.out" >&2 || true
      exit 1
    fi
    read -r secs kb < "$tmp/m"
    times+=("$secs")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  t=$(printf "%s\n" "${times[@]}" | median)
  nodes=$((n + 3))
  links=$(awk '/^\[PIPES\]/ { on = 1; next } /^\[/ { on = 0 } on && NF >= 3 && $1 !~ /^;/ { c++ } END { print c }' "$input")
  size=$(stat -c %s "$tmp/r.out")
  # Prolog, energy section (no pumps), 25 periods and the epilog.
  formula=$(( 852 + 20 * nodes + 36 * links + 8 * 3 + 4 + 25 * (16 * nodes + 32 * links) + 28 ))
  report=$(stat -c %s "$tmp/r.rpt")
  printf "%-9s %6s %6s %10s %12.1f %12.2f %14.2f %12.2f\n" "$n" "$nodes" "$links" "$t" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$size / 1048576" | bc -l)" "$(echo "$formula / 1048576" | bc -l)" "$(echo "$report / 1048576" | bc -l)"
  if [ "$size" -ne "$formula" ]; then echo "eps_bench: results file of $size bytes, expected $formula" >&2; exit 1; fi
done
