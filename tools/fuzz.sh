#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 30) on a copy of its seed corpus in fuzz/corpus/NAME. A crash leaves its
# input in build/fuzz/crashes/. Usage: tools/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" _fuzz.cc)"); done
fi
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "${JOBS:-4}" --target "${targets[@]/#/fuzz_}"
top=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build/fuzz/crashes
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  [ -d "fuzz/corpus/$t" ] && cp -r "fuzz/corpus/$t/." "$work/$t/"
  echo "== fuzz_$t for ${seconds}s"
  if (cd "$work" && "$top/build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 \
        -artifact_prefix="$top/build/fuzz/crashes/$t-" "$t" >"$work/$t.log" 2>&1); then
    grep -E '^#[0-9]+ *DONE' "$work/$t.log" | tail -n 1 || tail -n 1 "$work/$t.log"
  else
    tail -n 40 "$work/$t.log"
    status=1
  fi
done
exit $status
