#!/usr/bin/env bash
# Regenerates docs/gallery/: pictures of the interactive screens and of a few
# test screens, taken by vtu's own snapshots on a fresh emulated machine.
# Usage: tools/gallery.sh [VTU_BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/release}")
out=docs/gallery
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
vtu() { "$bin/vtu" --machine="$work/machine" --display=none --clock=virtual "$@" 2>>"$work/log" || true; }

# The last snapshot a key script leads to (the screen the program waits on).
shot() {  # NAME KEYS [ARGS...]
  local name=$1 keys=$2
  shift 2
  rm -rf "$work/shots"
  vtu --snapshots="$work/shots" --keys="$keys" "$@"
  cp "$(ls "$work"/shots/*.png | tail -n 1)" "$out/$name.png"
}

vtu M7,1,2,2,1 >/dev/null
shot main-menu ""
shot monitor-type "ENTER"
shot advanced-refresh "ENTER END ENTER SPACE DOWN DOWN ENTER"
shot mode-test "DOWN ENTER DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN"
shot mode-test-submenu "DOWN ENTER DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER"

# Colour test screens, each held 0 seconds: one snapshot a screen.
rm -rf "$work/shots"
(cd "$work" && printf '12,13,4,105,112,' > vtu.log && vtu --snapshots="$work/shots" M7,1,2,2,1 log 0)
i=0
for name in color-12h color-13h color-04h color-105h color-112h; do
  i=$((i + 1))
  cp "$(ls "$work"/shots/*.png | sed -n "${i}p")" "$out/$name.png"
done

# Character test screens: one key each.
rm -rf "$work/shots"
vtu --snapshots="$work/shots" --keys="$(printf 'x %.0s' $(seq 18))" M3 chartest
cp "$(ls "$work"/shots/*-03h.png | head -n 1)" "$out/char-03h.png"
cp "$(ls "$work"/shots/*-13h.png | head -n 1)" "$out/char-13h.png"
cp "$(ls "$work"/shots/*-52h.png | head -n 1)" "$out/char-52h.png"
# A short run as the monitor showed it: five test screens held 1 s each on
# the virtual clock, and the report page of its snapshots.
rm -rf "$work/shots"
(cd "$work" && printf '12,13,4,105,112,' > vtu.log &&
  vtu --snapshots=shots --capture=capture.webp M7,1,2,2,1 log 1)
cp "$work/capture.webp" "$out/capture-log.webp"
chromium_flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
                --disable-component-update --disable-sync --user-data-dir="$work/profile")
[ "$(id -u)" -eq 0 ] && chromium_flags+=(--no-sandbox)
chromium "${chromium_flags[@]}" --window-size=1000,1100 --screenshot="$out/report.png" \
  "file://$work/shots/index.html" >/dev/null 2>&1
ls "$out"
