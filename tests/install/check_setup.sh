#!/usr/bin/env bash
# tools/setup.sh while another apt holds the package locks: with stand-ins
# for apt-get, dpkg-query, id and sleep on the PATH, "update" fails twice as
# it does when the lists are locked, and "install" must be asked to wait for
# the dpkg lock. setup.sh tries again and ends with status 0.
# usage: check_setup.sh SETUP_SH
set -uo pipefail
setup=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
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
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"   # every package missing
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/sleep"
chmod +x "$work/bin"/*
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
WORK=$work PATH=$work/bin:$PATH bash "$setup" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "setup.sh ended with status $status: $(cat "$work/err")"
[ "$(grep -c ' update ' "$work/apt.log")" -eq 3 ] || fail "apt-get update was not tried again: $(cat "$work/apt.log")"
[ "$(grep -c 'trying again' "$work/err")" -eq 2 ] || fail "setup.sh did not say it waits: $(cat "$work/err")"
grep -q 'install -y -qq .*lintian' "$work/apt.log" || fail "no install of the missing packages: $(cat "$work/apt.log")"
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "setup: waited for the package lists, install waits for the dpkg lock"
