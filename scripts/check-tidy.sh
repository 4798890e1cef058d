#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on every C++ source of the repository that the
# build compiles. Usage: scripts/check-tidy.sh <build folder with compile_commands.json>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 <build folder>}
folders='(app|fuzz|platform|resources|session|settings|tests|tools)'
run-clang-tidy -quiet -p "$build" "^${source_dir}/${folders}/" >"$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u >&2 || cat "$build/clang-tidy.log" >&2
    exit 1
}
