#!/bin/sh
# Builds the benchmarks and runs every one of them, one after another, so that all the
# figures of bench/README.md come from one run on one machine.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-bench}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDALK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
for b in bench_dbase bench_wait bench_console bench_line; do
  if [ -x "$build/bench/$b" ]; then
    echo "== $b"
    "$build/bench/$b" --benchmark_min_time=0.2
  fi
done
echo "== dbase_changes.sh"
sh "$top/bench/dbase_changes.sh" "$build/bench/dbase_tool"
echo "== dfs_nodes.py"
/usr/bin/python3 "$top/bench/dfs_nodes.py" --build "$build"
echo "== list_export.py"
/usr/bin/python3 "$top/bench/list_export.py" --build "$build"
echo "== list_find_latency.py"
/usr/bin/python3 "$top/bench/list_find_latency.py" --build "$build"
echo "== startup_idle.py"
/usr/bin/python3 "$top/bench/startup_idle.py" --binary "$build/dalk"
echo "== idle_wakeups.py"
/usr/bin/python3 "$top/bench/idle_wakeups.py" --binary "$build/dalk"
echo "== screen_bytes.py"
/usr/bin/python3 "$top/bench/screen_bytes.py" --binary "$build/dalk" --build "$build"
echo "== share_idle.py"
DALK_BINARY="$build/dalk" /usr/bin/python3 "$top/bench/share_idle.py"
echo "== share_syscalls.py"
/usr/bin/python3 "$top/bench/share_syscalls.py" --binary "$build/dalk"
echo "== telnet_line.py"
/usr/bin/python3 "$top/bench/telnet_line.py" --binary "$build/dalk" --build "$build"
echo "== tcp_nodelay.py"
/usr/bin/python3 "$top/bench/tcp_nodelay.py" --binary "$build/dalk" --build "$build"
