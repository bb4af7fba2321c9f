#!/usr/bin/env bash
# The house style, checked: clang-format's layout (.clang-format) for every
# C++ file git tracks, and clang-tidy's naming rules (.clang-tidy) for the
# sources under src/, read from the debug build's compile commands.
#   tools/check_style.sh [BUILD_DIR]      (default build/debug, configured)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
jobs=${JOBS:-$(nproc)}

echo "== clang-format"
git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== clang-tidy (naming)"
# clang reads GCC's compile lines; the flags only GCC knows are left out.
mkdir -p "$build/tidy"
python3 - "$build/compile_commands.json" "$build/tidy/compile_commands.json" <<'PY'
import json, sys
gcc_only = {"-fvect-cost-model=dynamic"}
entries = json.load(open(sys.argv[1]))
for e in entries:
    if "command" in e:
        e["command"] = " ".join(w for w in e["command"].split(" ") if w not in gcc_only)
    if "arguments" in e:
        e["arguments"] = [w for w in e["arguments"] if w not in gcc_only]
json.dump(entries, open(sys.argv[2], "w"))
PY
run-clang-tidy-14 -p "$build/tidy" -quiet -j "$jobs" "$PWD/src/" > "$build/tidy/report.txt" 2>&1 || {
  grep -E "error:|warning:" "$build/tidy/report.txt" | sort -u
  echo "check_style.sh: clang-tidy found names outside docs/style.md (whole report: $build/tidy/report.txt)" >&2
  exit 1
}
echo "check_style.sh: layout and names as docs/style.md says"
