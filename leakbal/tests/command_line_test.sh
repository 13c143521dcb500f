#!/bin/sh
# The command-line form of leakbal, run as a program without any display:
# a calibration of "in.inp" in the working directory, and a missing input.
# Usage: command_line_test.sh LEAKBAL FIXTURES
set -u
leakbal=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$work" || fail "no working directory"
cp "$fixtures/valley.inp" in.inp

# No display and no platform chosen: the command line needs neither.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$leakbal" --consumption 6 --diameter 1.5 --leak 22.5 >out.txt 2>err.txt
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat err.txt)"
grep -q "^Fugas calculadas: 22\.[4-6][0-9]* %$" out.txt || fail "percentage: $(cat out.txt)"
grep -q "^Diámetro medio calculado: [0-9.e+-]* mm$" out.txt || fail "diameter: $(cat out.txt)"
# Every line complete and on its own: the engine's progress line, then the
# results, and a line end at the close.
grep -qx "  o Retrieving network data" out.txt || fail "progress line: $(cat out.txt)"
grep -A1 -x "  o Retrieving network data" out.txt | tail -n 1 | grep -q "^Fugas calculadas: " ||
    fail "results do not follow the progress line: $(cat out.txt)"
[ "$(tail -c 1 out.txt | od -An -c | tr -d ' ')" = '\n' ] || fail "no line end at the close: $(cat out.txt)"
[ -s out.inp ] || fail "no out.inp"
[ -s in.rpt ] || fail "no in.rpt"

rm -f in.inp out.inp
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$leakbal" --consumption 6 --diameter 1.5 --leak 22.5 >out.txt 2>err.txt
status=$?
[ "$status" -ne 0 ] || fail "a missing in.inp exits with 0"
grep -q "No se puede leer el archivo de entrada in.inp" err.txt || fail "message: $(cat err.txt)"
grep -qx "    Cannot open input file in.inp" out.txt || fail "engine line: $(cat out.txt)"
[ "$(tail -c 1 out.txt | od -An -c | tr -d ' ')" = '\n' ] || fail "engine line left open: $(cat out.txt)"
[ ! -e out.inp ] || fail "out.inp written without input"
echo "ok"
