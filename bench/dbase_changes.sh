#!/bin/sh
# Peak memory and time of single changes and finds, as the door makes them, at 1,000,
# 100,000 and 1,000,000 boards: dbase_tool runs one command per process and prints both.
# The tables go under /tmp and are removed afterwards.
set -e
tool=${1:-build-bench/bench/dbase_tool}
for n in 1000 100000 1000000; do
  dir=$(mktemp -d /tmp/dalk-changes-XXXXXX)
  trap 'rm -rf "$dir"' EXIT
  "$tool" create "$dir" "$n" >/dev/null
  for cmd in "add $dir 100" "edit $dir 100" "delete $dir 1" "index $dir"; do
    printf '%8d boards  %-8s ' "$n" "${cmd%% *}"
    "$tool" $cmd | tr '\n' ' '
    echo
  done
  printf '%8d boards  %-8s ' "$n" find
  "$tool" find "$dir" NAME "board 12" | tail -3 | tr '\n' ' '
  echo
  rm -rf "$dir"
done
