#!/usr/bin/env bash
# Writes a fresh machine's state file into the fuzz corpus (run after a build).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"${VTU_PC:-build/release/vtu-pc}" --machine="$dir" status >/dev/null
cp "$dir"/machine.txt fuzz/corpus/machine_state/fresh_machine
