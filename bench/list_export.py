#!/usr/bin/python3
"""The list's export and import commands at 1,000, 100,000 and 1,000,000 boards.

For each size, in one run: `cat` of DALK.TXT into a file (the baseline), `dalk --export`
in each format into a file beside it, and `dalk --import` of each format into an empty
node directory; the median of a few runs, as ratios to the txt export of the same size
(and the txt export against cat), with each command's peak memory. The tables are made by
bench/dbase_tool under /tmp and removed afterwards.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


TIME = "/usr/bin/time"


def timed(argv, stdout_path=None, cwd=None):
    """Seconds and peak kB of one run of argv, its output into stdout_path. The peak comes
    from /usr/bin/time (the rusage of a child forked from here would count this script's)."""
    if stdout_path and os.path.exists(stdout_path):
        os.unlink(stdout_path)  # a new file each run: no truncation of the last one's pages
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    peak_file = tempfile.NamedTemporaryFile(prefix="dalk-peak-", delete=False)
    peak_file.close()
    wrapped = [TIME, "-f", "%M", "-o", peak_file.name] + argv if os.access(TIME, os.X_OK) \
        else argv
    start = time.perf_counter()
    run = subprocess.run(wrapped, stdout=out, stderr=subprocess.DEVNULL, cwd=cwd)
    elapsed = time.perf_counter() - start
    if stdout_path:
        out.close()
    with open(peak_file.name) as f:
        text = f.read().strip().splitlines()
    os.unlink(peak_file.name)
    if run.returncode != 0:
        raise SystemExit("failed: %s" % " ".join(argv))
    return elapsed, int(text[-1]) if text else 0


def median_of(runs, fn):
    results = [fn() for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--sizes", default="1000,100000,1000000")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    dalk = os.path.abspath(os.path.join(args.build, "dalk"))
    tool = os.path.abspath(os.path.join(args.build, "bench", "dbase_tool"))
    print("%9s  %-14s %10s %9s %10s" % ("boards", "command", "median", "ratio", "peak"))
    for n in [int(s) for s in args.sizes.split(",")]:
        work = tempfile.mkdtemp(prefix="dalk-list-bench-")
        try:
            node = os.path.join(work, "node")
            os.mkdir(node)
            subprocess.run([tool, "create", node, str(n)], check=True, stdout=subprocess.DEVNULL)
            text = os.path.join(work, "DALK.TXT")
            out = os.path.join(work, "out")
            timed([dalk, "--export", node], text)
            rows = []
            cat = median_of(args.runs, lambda: timed(["cat", text], out))
            rows.append(("cat DALK.TXT", cat))
            exports = {}
            for fmt in ("txt", "csv", "json", "html"):
                path = os.path.join(work, "export." + fmt)
                timed([dalk, "--export", node, "--format", fmt], path)
                exports[fmt] = path
                rows.append(("export " + fmt, median_of(
                    args.runs, lambda: timed([dalk, "--export", node, "--format", fmt], out))))
            import_runs = 1 if n >= 1000000 else max(1, args.runs // 2)

            def one_import(fmt):
                fresh = os.path.join(work, "fresh")
                shutil.rmtree(fresh, ignore_errors=True)
                os.mkdir(fresh)
                return timed([dalk, "--import", fresh, exports[fmt]])

            for fmt in ("txt", "csv", "json"):
                rows.append(("import " + fmt, median_of(import_runs, lambda: one_import(fmt))))
            base = dict(rows)["export txt"][0]
            for name, (seconds, peak) in rows:
                print("%9d  %-14s %8.1f ms %8.2fx %7.1f MB" % (
                    n, name, seconds * 1e3, seconds / base, peak / 1024.0))
            print("%9d  %-14s %19.2fx" % (n, "txt vs cat", base / cat[0]))
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
