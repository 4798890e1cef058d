#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change any C++ source of the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "Run 'cmake --build <build> --target format' to format the files above." >&2
    exit 1
fi
