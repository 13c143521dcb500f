#!/usr/bin/env bash
# Byte-identity check of two builds: runs `aquora2run` of each build on the
# same inputs and compares the results file, the saved hydraulics file and
# the report byte for byte (apart from the clock times in the report). A change meant to make the engine faster must
# leave all three unchanged.
#
# Inputs: every examples/*.inp, every ../shared/networks/*.inp when that
# folder is there, and generated networks (gen_network, branched and grid,
# with two tanks and a 24-hour pattern as eps_bench.sh builds them). Each
# input runs as it is and in variants appended before [END]:
#   full  - hydraulics saved to a named file, full status report, every node
#           and link tabulated with every field;
#   stat  - a time statistic (average) over the periods;
#   qual  - water age.
#
#   BASE=/path/to/baseline/build NEW=build-e28 engine/bench/identity_check.sh
#   SIZES="2000 20000" ... to change the generated networks
#   TREE_SIZES="60000"     ... branched networks only (default 60000: large
#                              enough for the factorisation on several threads)
#
# Meshed networks whose factor lies mostly in wide supernodes are factorised
# in dense blocks, which changes heads in their last bits; with TOLERANCE=x
# a results file that differs passes when none of its heads differs by more
# than x relative (x = 1e-6 allows a few steps of a 4-byte float). Its other
# files (hydraulics, report) then differ in their last digits too and are
# listed but not counted.
set -euo pipefail
cd "$(dirname "$0")/../.."
base=${BASE:?set BASE to the build to compare against}
new=${NEW:-build}
sizes=${SIZES:-"2000 9000"}
tree_sizes=${TREE_SIZES-"60000"}
for b in "$base" "$new"; do
  if [ ! -x "$b/engine/aquora2run" ]; then
    echo "identity_check: $b/engine/aquora2run is missing" >&2
    exit 1
  fi
done
gen=$new/engine/bench/gen_network
base=$(cd "$base" && pwd)
new=$(cd "$new" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

inputs=()
for f in examples/*.inp ../shared/networks/*.inp; do
  [ -f "$f" ] && inputs+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")")
done
if [ -x "$gen" ]; then
  for case in $(for n in $sizes; do echo "tree:$n grid:$n"; done) $(for n in $tree_sizes; do echo "tree:$n"; done); do
    {
      shape=${case%%:*}
      n=${case#*:}
      g=$tmp/gen_${shape}_$n.inp
      "$gen" "$n" "$tmp/base.inp" "$shape"
      sed '/^\[END\]/,$d' "$tmp/base.inp" > "$g"
      cat >> "$g" <<EXTRA

[TANKS]
 T1   110   20       2       35      60
 T2   105   20       2       35      60

[PIPES]
 PT1  J$((n / 2))  T1  500  12  110
 PT2  J$((n / 4))  T2  500  12  110

[PATTERNS]
 1  0.5 0.45 0.4 0.4 0.45 0.6 0.9 1.3 1.5 1.4 1.3 1.2
 1  1.1 1.05 1.0 1.05 1.15 1.35 1.5 1.4 1.2 0.95 0.75 0.6

[TIMES]
 DURATION           24:00
 HYDRAULIC TIMESTEP 1:00
 PATTERN TIMESTEP   1:00
 REPORT TIMESTEP    1:00

[END]
EXTRA
      inputs+=("$g")
    }
  done
fi

# variant INPUT NAME OUT: INPUT with the variant's sections before [END].
variant() {
  local input=$1 name=$2 out=$3 extra
  case $name in
    plain) cp "$input" "$out"; return ;;
    full) extra=$'[OPTIONS]\n HYDRAULICS SAVE run.hyd\n[REPORT]\n STATUS FULL\n NODES ALL\n LINKS ALL\n ELEVATION YES\n DEMAND YES\n HEAD YES\n PRESSURE YES\n QUALITY YES\n LENGTH YES\n DIAMETER YES\n FLOW YES\n VELOCITY YES\n HEADLOSS YES\n STATE YES\n SETTING YES\n REACTION YES\n F-FACTOR YES\n' ;;
    stat) extra=$'[TIMES]\n STATISTIC AVERAGE\n[REPORT]\n NODES ALL\n LINKS ALL\n' ;;
    qual) extra=$'[OPTIONS]\n QUALITY AGE\n' ;;
  esac
  awk -v extra="$extra" 'toupper($1) == "[END]" && !done { printf "%s\n", extra; done = 1 } { print }
    END { if (!done) printf "%s\n", extra }' "$input" > "$out"
}

checked=0 differ=0
for input in "${inputs[@]}"; do
  for v in plain full stat qual; do
    for side in base new; do
      d=$tmp/$side
      rm -rf "$d" && mkdir -p "$d"
      variant "$input" "$v" "$d/in.inp"
      build=$base
      [ "$side" = new ] && build=$new
      (cd "$d" && "$build/engine/aquora2run" in.inp run.rpt run.out > run.console 2>&1) || true
    done
    for f in run.out run.hyd run.rpt run.console; do
      if [ -e "$tmp/base/$f" ] || [ -e "$tmp/new/$f" ]; then
        checked=$((checked + 1))
        if [ "$f" = run.rpt ]; then
          # The report's clock lines (page headings, start and end of the
          # analysis) tell when it ran.
          for side in base new; do
            [ -e "$tmp/$side/$f" ] && sed -E "s/(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}\$/<date>/" \
              "$tmp/$side/$f" > "$tmp/$side/$f.undated" && mv "$tmp/$side/$f.undated" "$tmp/$side/$f"
          done
        fi
        if ! cmp -s "$tmp/base/$f" "$tmp/new/$f"; then
          if [ -n "${TOLERANCE:-}" ] && [ "$f" = run.out ] &&
             python3 - "$tmp/base/$f" "$tmp/new/$f" "$TOLERANCE" <<'PY'
import array, struct, sys
a, b = (open(name, "rb").read() for name in sys.argv[1:3])
if len(a) != len(b):
    sys.exit(1)
nodes, links, tanks, pumps = (struct.unpack_from("<i", a, 4 * i)[0] for i in (2, 4, 3, 5))
first = 852 + 20 * nodes + 36 * links + 8 * tanks + 28 * pumps + 4
periods = struct.unpack_from("<i", a, len(a) - 12)[0]
worst = 0.0
for t in range(periods):
    at = first + t * (16 * nodes + 32 * links) + 4 * nodes  # the heads of period t
    x = array.array("f", a[at:at + 4 * nodes])
    y = array.array("f", b[at:at + 4 * nodes])
    for u, v in zip(x, y):
        if u != v:
            worst = max(worst, abs(u - v) / max(abs(u), abs(v)))
print("    heads: largest relative difference %.3g" % worst)
sys.exit(0 if worst <= float(sys.argv[3]) else 1)
PY
          then
            echo "heads within tolerance: $(basename "$input") [$v] $f"
            tolerated=$(basename "$input")/$v
          elif [ "${tolerated:-}" = "$(basename "$input")/$v" ]; then
            echo "differs after heads within tolerance (not counted): $(basename "$input") [$v] $f"
          else
            differ=$((differ + 1))
            echo "DIFFERS: $(basename "$input") [$v] $f"
          fi
        fi
      fi
    done
  done
done
echo "identity_check: $checked files compared, $differ differ"
[ "$differ" -eq 0 ]
