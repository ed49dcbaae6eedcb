#!/bin/sh
# Builds the door and runs every test: once plainly, then a short run of each fuzz
# target and the tests again under ASan and UBSan.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

python3 "$top/scripts/check_layers.py" "$top"
(cd "$top" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror)

cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$jobs"
(cd "$top/build" && ctest --output-on-failure -j "$jobs" --timeout 300)

CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DDALK_SANITIZE=ON -DDALK_BENCH=OFF -DDALK_FUZZ=ON >/dev/null
cmake --build "$top/build-asan" -j "$jobs"
"$top/scripts/fuzz.sh" "$top/build-asan" 20
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 300 -LE e2e)
