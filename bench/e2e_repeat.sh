#!/bin/sh
# Runs the end-to-end suite RUNS times in a row on CORES cores that stress(1) keeps busy
# with as many CPU hogs, and reports each run: the check that the suite does not flake
# under load. Needs a built tree (build/) and the stress package.
#
#   sh bench/e2e_repeat.sh [RUNS] [CORES]     (E2E_CPUS=4-7 picks other cores than 0 to CORES-1)
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
cores=${2:-2}
cpus=${E2E_CPUS:-0-$((cores - 1))}
logs=$top/build/e2e-repeat
mkdir -p "$logs"
taskset -c "$cpus" stress --cpu "$cores" >/dev/null 2>&1 &
hog=$!
trap 'pkill -P "$hog" 2>/dev/null; kill "$hog" 2>/dev/null' EXIT INT TERM
failed=0
start=$(date +%s)
i=1
while [ "$i" -le "$runs" ]; do
    t=$(date +%s)
    if (cd "$top/build" && taskset -c "$cpus" ctest -L e2e -j "$cores" --timeout 300 \
        --output-on-failure >"$logs/run$i.log" 2>&1); then
        result=passed
    else
        result=FAILED
        failed=$((failed + 1))
    fi
    echo "run $i: $result in $(($(date +%s) - t))s ($(grep -o '[0-9]* tests failed out of [0-9]*' "$logs/run$i.log"))"
    i=$((i + 1))
done
echo "$runs runs on $cores loaded cores in $(($(date +%s) - start))s: $failed failed (logs in $logs)"
[ "$failed" -eq 0 ]
