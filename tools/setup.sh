#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are
# missing. As root it runs apt-get; otherwise it uses sudo when that works
# without a password, else it prints the exact command to run. Another apt
# or dpkg at work holds the package lock: this one waits for it.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
          libpng-dev zlib1g-dev libwebp-dev libchafa-dev libglib2.0-dev tmux procps clang libclang-rt-14-dev
          man-db groff-base bsdextrautils dpkg-dev lintian zsh fish chromium python3-html5lib optipng
          libsdl2-dev xvfb libx11-dev libxtst-dev xterm kitty x11-apps xdotool xfonts-base
          edid-decode libxrandr-dev x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy emscripten chafa)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The page's browser tests drive Debian's chromium with playwright-core from
# npm, as package-lock.json pins it (no browser is downloaded).
npm_packages() {
  local root
  root=$(cd "$(dirname "$0")/.." && pwd)
  if ! command -v npm >/dev/null; then
    echo "setup.sh: npm is missing: the page's browser tests will be skipped" >&2
    return 0
  fi
  if [ ! -f "$root/node_modules/playwright-core/package.json" ] ||
     [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi
line="apt-get install -y ${missing[*]}"
# apt-get waits this long for the dpkg locks; "update" waits for the lock of
# the package lists, which that setting does not cover, by trying again.
wait=(-o DPkg::Lock::Timeout=900)
update() {
  for _ in $(seq 90); do
    "$@" apt-get "${wait[@]}" update -qq && return 0
    echo "setup.sh: apt-get update failed (another apt running?); trying again in 10 s" >&2
    sleep 10
  done
  return 1
}
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  update env && apt-get "${wait[@]}" install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  update sudo && sudo DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -qq "${missing[@]}"
else
  echo "vtu needs these Debian packages. Please run:" >&2
  echo "  sudo apt-get update && sudo $line" >&2
  exit 1
fi
npm_packages
