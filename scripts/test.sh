#!/bin/sh
# Builds the door and runs every test stage: the layer check on the sources, the build, the
# layer check and the table of globals on its objects, the tests once plainly, then a short
# run of each fuzz target and the tests again under ASan and UBSan. Every stage runs even when
# one before it failed; each writes its output to build/test-logs/NAME.log, a failed one
# also shows the end of it here, and the run closes with a summary. Exit code 1 when any
# stage failed.
#
# A stage is one line at the end of this file: stage NAME COMMAND [ARGUMENTS...]
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8  # a shared machine: at most 8 jobs
logs=$top/build/test-logs
summary=$logs/summary
mkdir -p "$logs"
: >"$summary"
failed=0
run_start=$(date +%s)

# What a stage's log says about its cases: CTest's closing count, or the fuzz targets run.
cases_of() {
    counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$1" |
        tail -1)
    if [ -n "$counts" ]; then
        set -- $counts
        echo "$(($2 - $1)) passed, $1 failed"
        return
    fi
    fuzzed=$(grep -c '^fuzzing ' "$1")
    [ "$fuzzed" -gt 0 ] && echo "$fuzzed targets"
}

# Runs one stage: its output goes to its log; the result joins the summary.
stage() {
    name=$1
    shift
    log=$logs/$name.log
    start=$(date +%s)
    printf '%-14s ' "$name"
    if "$@" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        failed=1
    fi
    seconds=$(($(date +%s) - start))
    cases=$(cases_of "$log")
    printf '%-7s %5ss  %s\n' "$result" "$seconds" "$cases"
    if [ "$result" = FAILED ]; then
        tail -n 30 "$log" | sed 's/^/    | /'
        echo "    (whole output: $log)"
    fi
    printf '%s|%s|%s|%s\n' "$name" "$result" "$seconds" "$cases" >>"$summary"
}

# The closing summary: one line per stage, then the totals.
report() {
    total=$(($(date +%s) - run_start))
    echo
    echo "Summary ($((total / 60))m$((total % 60))s, logs in $logs)"
    printf '  %-14s %-7s %6s  %s\n' stage result time cases
    while IFS='|' read -r name result seconds cases; do
        printf '  %-14s %-7s %5ss  %s\n' "$name" "$result" "$seconds" "$cases"
    done <"$summary"
    # Every case of every test stage, as one closing count.
    awk -F'|' '$4 ~ / passed, / { split($4, n, " "); p += n[1]; f += n[3] }
        END { printf "cases: %d passed, %d failed\n", p, f }' "$summary"
    bad=$(grep -c '|FAILED|' "$summary")
    if [ "$bad" -eq 0 ]; then
        echo "All stages passed."
    else
        echo "$bad stage(s) failed: $(grep '|FAILED|' "$summary" | cut -d'|' -f1 | tr '\n' ' ')"
    fi
}

plain_tests() {
    cd "$top/build" && ctest --output-on-failure -j "$jobs" --timeout 300
}

sanitized_tests() {
    cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j "$jobs" --timeout 300 -LE e2e
}

stage layers python3 "$top/scripts/check_layers.py" "$top"
stage format sh -c "cd '$top' && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror"
stage configure cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage build cmake --build "$top/build" -j "$jobs"
stage objects sh -c "python3 '$top/scripts/check_layers.py' --build '$top/build' '$top' &&
    python3 '$top/scripts/check_globals.py' --build '$top/build' '$top'"
stage tests plain_tests
stage configure-asan env CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-asan" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DDALK_SANITIZE=ON -DDALK_BENCH=OFF -DDALK_FUZZ=ON
stage build-asan cmake --build "$top/build-asan" -j "$jobs"
stage fuzz "$top/scripts/fuzz.sh" "$top/build-asan" 20
stage tests-asan sanitized_tests

report
exit $failed
