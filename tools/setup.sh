#!/usr/bin/env bash
# Installs the Debian packages that are missing, in two lists:
#   tools/setup.sh build   what building, installing and running vtu need
#                          (make run, make build, make install, make package);
#   tools/setup.sh test    those and the test tools (make test, make asan,
#                          make package-test, make fuzz, CI); the default.
# As root it runs apt-get; otherwise it uses sudo when that works without a
# password, else it prints the exact command to run (with sudo when there is
# one, else as root). Another apt or dpkg at work holds the package lock:
# this one waits for it.
set -euo pipefail

# The compiler and the build (dpkg-dev: the release build's hardening flags
# and the package's Depends; file: cpack reads the executables with it), and
# the libraries vtu links (libxrandr-dev: the window's --exact-timing). GoogleTest and Google Benchmark are here too: the
# build cannot be configured without them.
build=(cmake ninja-build g++ pkg-config dpkg-dev file
       zlib1g-dev libpng-dev libwebp-dev libchafa-dev libglib2.0-dev libsdl2-dev libxrandr-dev
       libgtest-dev libgmock-dev googletest libbenchmark-dev)
# What the tests run: terminals (tmux, xterm, kitty) and an X server of their
# own read back (x11-apps: xwd) and typed at (xdotool, libxtst-dev), fonts for
# xterm, the browser that loads the report page and the parser that checks it,
# the shells whose completion is tested, the manual page tools, the package
# checker, the fuzzers' compiler and runtime, optipng and chafa beside the
# picture benchmarks, edid-decode beside the EDID reader, Xorg with its dummy driver
# and xrandr for --exact-timing, emscripten for the page's build (make
# web, and its tests in make test), and clang-format and clang-tidy for the
# house style (make style).
tests=(tmux procps xvfb libx11-dev libxtst-dev xterm kitty x11-apps xdotool xfonts-base
       chromium python3-html5lib zsh fish man-db groff-base bsdextrautils lintian
       clang libclang-rt-14-dev optipng chafa edid-decode
       xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils emscripten
       clang-format clang-tidy)

list=${1:-test}
case $list in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${tests[@]}") ;;
  *)
    echo "usage: tools/setup.sh [build|test]" >&2
    exit 64
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The page's browser tests drive Debian's chromium with playwright-core from
# npm, as package-lock.json pins it (no browser is downloaded); the test
# list only.
npm_packages() {
  local root
  [ "$list" = test ] || return 0
  if ! command -v npm >/dev/null; then
    echo "setup.sh: npm is missing: the page's browser tests will be skipped" >&2
    return 0
  fi
  root=$(cd "$(dirname "$0")/.." && pwd)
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
elif command -v sudo >/dev/null; then
  echo "vtu needs these Debian packages. Please run:" >&2
  echo "  sudo apt-get update && sudo $line" >&2
  exit 1
else
  echo "vtu needs these Debian packages. Please run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
npm_packages
