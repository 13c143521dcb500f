#!/bin/sh
# run_walk.sh PROGRAM STEPS_DIR EXAMPLES_DIR WORK_DIR
# Runs the walk on a fresh copy of the town example; the scratch settings
# file lives in the work folder, so a restart inside the walk reads what the
# first start wrote.
set -e
program=$1
steps=$2
examples=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cp "$examples/town.inp" "$work/town.inp"
cp "$steps/town-pressure.dat" "$work/town-pressure.dat"
cd "$work"
export WORK="$work"
"$program" --script "$steps/walk.steps" --settings "$work/aquora2.ini" "$work/town.inp"
"$program" --script "$steps/restart.steps" --settings "$work/aquora2.ini" "$work/walk.net"
# Nothing of the runs is left behind in the work folder but what the walk saved.
leftover=$(ls "$work" | grep -v -E '^(town\.inp|town-pressure\.dat|aquora2\.ini|walk\.net|walk\.map|walk\.dxf|walk\.rpt|walk\.pdf|walk-.*\.png)$' || true)
if [ -n "$leftover" ]; then
  echo "left in the work folder: $leftover" >&2
  exit 1
fi
