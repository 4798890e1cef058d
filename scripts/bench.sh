#!/usr/bin/env bash
# Times Quillon's --check-now against the benchmark's reference clients on a private Dovecot on
# loopback and prints the table. Installs what is missing, makes a release build in build-bench/,
# and passes its arguments to the benchmark (for example --sizes=1000 --big-mib=0 --runs=1).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF \
    -DQUILLON_BENCH=ON >&2
cmake --build build-bench --parallel "$(nproc)" --target quillon_bench >&2
exec build-bench/bench/quillon_bench --program=build-bench/quillon "$@"
