#!/usr/bin/env bash
# tools/setup.sh with stand-ins for apt-get, dpkg-query, id, sleep and sudo
# on a PATH of their own (every package missing):
#   - while another apt holds the package locks, "update" fails twice as it
#     does when the lists are locked, and "install" must be asked to wait for
#     the dpkg lock: setup.sh tries again and ends with status 0;
#   - "build" installs what building and running need and none of the test
#     tools; "test" (the default) both;
#   - not root: through sudo when it needs no password; else it prints the
#     line to run, with sudo when there is one, and without it (to run as
#     root) when there is none.
# usage: check_setup.sh SETUP_SH
set -uo pipefail
export LC_ALL=C.UTF-8
setup=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# fakes UID SUDO: a bin folder for one case; SUDO is none, password or free.
fakes() {
  rm -rf "$work/bin" "$work/apt.log"
  mkdir "$work/bin"
  for tool in grep seq env cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
  cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/bash
echo "$*" >>"$WORK/apt.log"
if [[ " $* " == *" update "* ]]; then
  n=$(grep -c ' update ' "$WORK/apt.log")
  if [ "$n" -le 2 ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
    exit 100
  fi
  exit 0
fi
[[ " $* " == *" DPkg::Lock::Timeout="* ]] || { echo "E: Could not get lock /var/lib/dpkg/lock-frontend" >&2; exit 100; }
exit 0
FAKE
  printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
  printf '#!/bin/sh\necho %s\n' "$1" >"$work/bin/id"
  printf '#!/bin/sh\nexit 0\n' >"$work/bin/sleep"
  case $2 in
    password) printf '#!/bin/sh\n[ "$1" = -n ] && exit 1\nexit 1\n' >"$work/bin/sudo" ;;
    free) printf '#!/bin/sh\n[ "$1" = -n ] && exit 0\necho "sudo $*" >>"$WORK/apt.log"\nexec env "$@"\n' >"$work/bin/sudo" ;;
  esac
  chmod +x "$work/bin"/*
}

# run ARGS...: setup.sh with the fakes; sets status, out and err.
run() {
  WORK=$work PATH=$work/bin "$BASH" "$setup" "$@" >"$work/out" 2>"$work/err"
  status=$?
  err=$(cat "$work/err")
  log=$(cat "$work/apt.log" 2>/dev/null)
}

install_line() { grep -E '(^| )install ' <<<"$log" | grep -v '^sudo '; }

# As root while another apt holds the locks, for both lists.
for list in build test ""; do
  fakes 0 none
  run $list
  what="setup.sh ${list:-(no argument)}"
  [ "$status" -eq 0 ] || fail "$what ended with status $status: $err"
  [ "$(grep -c ' update ' <<<"$log")" -eq 3 ] || fail "$what: apt-get update was not tried again: $log"
  [ "$(grep -c 'trying again' <<<"$err")" -eq 2 ] || fail "$what did not say it waits: $err"
  packages=$(install_line)
  grep -q 'install -y -qq .*cmake .*libsdl2-dev' <<<"$packages" || fail "$what: no install of the build packages: $log"
  if [ "$list" = build ]; then
    for tool in lintian chromium kitty xterm zsh fish clang tmux; do
      grep -qw -- "$tool" <<<"$packages" && fail "$what installs the test tool $tool: $packages"
    done
  else
    for tool in lintian chromium kitty xterm zsh fish clang tmux; do
      grep -qw -- "$tool" <<<"$packages" || fail "$what does not install the test tool $tool: $packages"
    done
  fi
done

# Not root: sudo without a password does it.
fakes 1000 free
run build
[ "$status" -eq 0 ] || fail "with sudo: status $status: $err"
grep -q '^sudo DEBIAN_FRONTEND=noninteractive apt-get .*install -y -qq .*cmake' <<<"$log" ||
  fail "with sudo: no sudo apt-get install: $log"

# Not root: sudo that asks for a password, and no sudo at all.
fakes 1000 password
run build
[ "$status" -eq 1 ] || fail "sudo with a password: status $status"
[ -z "$log" ] || fail "sudo with a password: apt-get ran: $log"
grep -q '^  sudo apt-get update && sudo apt-get install -y .*cmake' <<<"$err" ||
  fail "sudo with a password: no sudo line to run: $err"
fakes 1000 none
run build
[ "$status" -eq 1 ] || fail "no sudo: status $status"
grep -qi 'as root' <<<"$err" || fail "no sudo: it does not say to run the line as root: $err"
grep -q '^  apt-get update && apt-get install -y .*cmake' <<<"$err" || fail "no sudo: no line to run: $err"
grep -q sudo <<<"$err" && fail "no sudo, yet it tells to use sudo: $err"

fakes 0 none
run everything
[ "$status" -eq 64 ] || fail "setup.sh everything: status $status, not 64"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "setup: waits for the package lists and the dpkg lock; build and test lists; sudo, or the line to run as root"
