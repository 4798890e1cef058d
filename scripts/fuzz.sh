#!/usr/bin/env bash
# Fuzzes every target at once for SECONDS each (default 60): installs clang and libFuzzer when
# missing, builds the targets with ASan and UBSan in build-fuzz/, runs one libFuzzer process per
# target on a copy of its corpus, and prints a table of the runs. An input that makes a target
# fail is saved as fuzz/corpus/<target>/crash-<hash>, so the regular test run replays it from then
# on; the script then exits non-zero.
# Usage: scripts/fuzz.sh [SECONDS]     (FUZZ_JOBS: build jobs, 6 unless set)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)); then
    echo "usage: $0 [SECONDS]" >&2
    exit 64
fi
source scripts/packages.sh
install_packages fuzz

targets=(engine listing message settings commandline)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_FUZZ=ON -DQUILLON_TESTS=OFF >/dev/null
cmake --build build-fuzz --parallel "${FUZZ_JOBS:-6}" --target "${targets[@]/#/fuzz_}"

runs=build-fuzz/runs
rm -rf "$runs"
# The engine target keeps a private store in a temporary folder: memory is faster than disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
for target in "${targets[@]}"; do
    mkdir -p "$runs/$target/corpus"
    cp fuzz/corpus/"$target"/* "$runs/$target/corpus/"
    (
        cd "$runs/$target"
        exec "../../fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 \
            -print_final_stats=1 -artifact_prefix=./ corpus >log 2>&1
    ) &
    pids+=($!)
done

status=0
printf '%-12s %14s %12s  %s\n' target executions "new entries" result
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    run=$runs/$target
    result=ok
    wait "${pids[$i]}" || result=failed
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -n 1)
    added=$(sed -n 's/^stat::new_units_added: *//p' "$run/log" | tail -n 1)
    for artifact in "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-*; do
        [ -e "$artifact" ] || continue
        saved=fuzz/corpus/$target/crash-$(sha1sum "$artifact" | cut -c1-16)
        cp "$artifact" "$saved"
        result="failed: $(basename "$artifact" | cut -d- -f1), kept as $saved"
    done
    if [ "$result" != ok ]; then
        status=1
    fi
    printf '%-12s %14s %12s  %s\n' "$target" "${executions:-?}" "${added:-?}" "$result"
done
if ((status)); then
    echo "A target failed: see $runs/<target>/log; the input is kept in fuzz/corpus/." >&2
fi
exit "$status"
