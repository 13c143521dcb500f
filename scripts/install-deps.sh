#!/usr/bin/env bash
# Installs the Debian packages needed to build and test AQUORA.
# Safe to run again: packages already present are left alone and apt is not called.
set -euo pipefail

packages=(
  g++ cmake ninja-build make
  libgtest-dev libgmock-dev libbenchmark-dev
  libsuitesparse-dev  # CHOLMOD, only for the solver comparison benchmark
  locales
  qt6-base-dev qt6-charts-dev qt6-qpa-plugins libgl-dev xvfb xauth
  libqt6opengl6-dev  # the CMake files that Qt Charts looks for
  qt6-svg-dev  # SVG backdrop pictures
  fonts-liberation  # Arial, Times and Courier of the project files
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# A locale with a decimal comma, for the tests that check that numbers are
# read and written with "." whatever the user's locale.
ensure_test_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if [ "$(id -u)" -eq 0 ] && command -v localedef >/dev/null 2>&1; then
      localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: could not build de_DE.UTF-8" >&2
    fi
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "install-deps: need root to install: ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_test_locale
