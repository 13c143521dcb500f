#!/usr/bin/env bash
# Runs every example network and every published network with two builds of
# the runner and compares what they wrote: the results files byte for byte,
# the reports line for line without their date stamps. Used to show that a
# change leaves demand-driven results as they were.
#
#   engine/bench/dda_identity.sh OLD_RUNNER NEW_RUNNER [NETWORK.inp ...]
#
# Without networks it takes examples/*.inp and ../shared/networks/*.inp.
# The exit status is 0 when every file is identical.
set -u
old=$1
new=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -eq 0 ]; then
    set -- "$root"/examples/*.inp "$root"/../shared/networks/*.inp
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for inp in "$@"; do
    [ -f "$inp" ] || continue
    name=$(basename "$inp" .inp)
    for side in old new; do
        runner=$old
        [ $side = new ] && runner=$new
        (cd "$work" && "$runner" "$inp" "$side.rpt" "$side.out" > "$side.log" 2>&1)
        grep -v -e '^  Analysis begun' -e '^  Analysis ended' -e 'Page [0-9]' "$work/$side.rpt" > "$work/$side.txt"
    done
    if cmp -s "$work/old.out" "$work/new.out" && cmp -s "$work/old.txt" "$work/new.txt"; then
        echo "identical  $name ($(stat -c %s "$work/new.out") bytes of results)"
    else
        echo "DIFFERENT  $name"
        cmp "$work/old.out" "$work/new.out" | head -1
        diff "$work/old.txt" "$work/new.txt" | head -5
        status=1
    fi
done
exit $status
