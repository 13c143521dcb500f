#!/usr/bin/env bash
# Installs what is missing, builds everything, runs the engine on a bundled
# example and opens the example in the desktop program (without a display the
# main window is written to build/town-main.png).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
example=${1:-examples/town.inp}
report=${2:-build/town.rpt}
build/engine/aquora2run "$example" "$report"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/desktop/main/Aquora2w "$example"
else
  picture=build/town-main.png
  build/desktop/main/Aquora2w --screenshot "$picture" --window main --run \
    --node-view Pressure --link-view Flow "$example"
  echo "$(pwd)/$picture"
fi
