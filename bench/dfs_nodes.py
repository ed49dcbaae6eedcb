"""Several nodes on GlusterFS: what a change costs there, and what each set of options keeps.

    /usr/bin/python3 bench/dfs_nodes.py [--build build-bench] [--runs 3]

Brings up a GlusterFS volume on this machine as tests/e2e/test_glusterfs.py does (root,
FUSE and Debian's glusterfs-server needed), then

1. the cost: bench/dbase_tool's single adds, edits and deletes on a table of 1,000 boards,
   on the local disk (the baseline) and through a mount with the options of
   docs/multinode.md, in the same run; ms per change and the ratio to the local disk;
   then eight table_node processes at once, on one local directory against four on each of
   two mounts;
2. the options: for each configuration (the volume's and the mount's defaults; the
   volume's caches off with the kernel's timeouts left; the documented options), `--runs`
   rounds of four table_node processes per mount on two mounts, starting on an empty
   directory; the faults the nodes met, the boards lost and the indexes that are not exact.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))


def tool_ms(tool, directory, command, count):
    out = subprocess.run([tool, command, directory, str(count)], capture_output=True,
                         text=True, timeout=600, check=True).stdout
    for line in out.splitlines():
        if line.startswith("time "):
            return float(line.split()[1]) / max(count, 1)
    raise AssertionError("no time from dbase_tool " + command)


def cost(glusterfs, tool, local_root):
    changes = [("add", 100), ("edit", 100), ("delete", 10)]
    with glusterfs.Cluster() as cluster:
        mount = cluster.mount()
        print("single changes on a table of 1,000 boards (ms per change)")
        print("%-8s %10s %10s %8s" % ("change", "local", "GlusterFS", "ratio"))
        local = tempfile.mkdtemp(dir=local_root)
        remote = tempfile.mkdtemp(dir=mount)
        for d in (local, remote):
            subprocess.run([tool, "create", d, "1000"], capture_output=True, check=True,
                           timeout=600)
        for command, count in changes:
            a = tool_ms(tool, local, command, count)
            b = tool_ms(tool, remote, command, count)
            print("%-8s %10.3f %10.3f %8.1f" % (command, a, b, b / a))
        shutil.rmtree(local, ignore_errors=True)
        second = cluster.mount()
        local = tempfile.mkdtemp(dir=local_root)
        _, faults_l, ms_l = glusterfs.run_nodes([local], 8, 30)
        d = tempfile.mkdtemp(dir=mount)
        _, faults_r, ms_r = glusterfs.run_nodes([d, os.path.join(second, os.path.basename(d))],
                                                4, 30)
        print("eight nodes at once, mixed changes: local %.3f ms, GlusterFS %.3f ms per change"
              " and node (ratio %.1f); faults %d local, %d GlusterFS" % (
                  ms_l, ms_r, ms_r / ms_l, len(faults_l), len(faults_r)))
        shutil.rmtree(local, ignore_errors=True)


def options(glusterfs, runs):
    timeouts = [o for o in glusterfs.SAFE_MOUNT_OPTIONS if "timeout" in o]
    configurations = [
        ("volume and mount defaults", [], []),
        ("volume caches off, mount defaults", glusterfs.SAFE_VOLUME_OPTIONS, []),
        ("documented (caches off, timeouts 0, page cache kept)",
         glusterfs.SAFE_VOLUME_OPTIONS, glusterfs.SAFE_MOUNT_OPTIONS),
        ("documented, with direct I/O", glusterfs.SAFE_VOLUME_OPTIONS,
         timeouts + ["--direct-io-mode=enable"]),
    ]
    for name, volume_options, mount_options in configurations:
        with glusterfs.Cluster(volume_options) as cluster:
            a, b = cluster.mount(mount_options), cluster.mount(mount_options)
            checker = cluster.mount()
            for run in range(1, runs + 1):
                sub = "run%d" % run
                os.mkdir(os.path.join(a, sub))
                boards, faults, ms = glusterfs.run_nodes(
                    [os.path.join(a, sub), os.path.join(b, sub)], 4, 30, seed=run)
                try:
                    problems = glusterfs.table_problems(os.path.join(checker, sub), boards)
                except Exception as e:  # a table python3-dbf cannot open is a result too
                    problems = ["the table cannot be read: %r" % e]
                kinds = {}
                for f in faults:
                    kind = " ".join(f.split()[:2])
                    kinds[kind] = kinds.get(kind, 0) + 1
                print("%s, run %d: %d boards expected, node faults %s; %s; %.2f ms per change"
                      % (name, run, len(boards), kinds or "none",
                         "; ".join(problems) or "table and indexes exact", ms))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build-bench"))
    parser.add_argument("--runs", type=int, default=3,
                        help="rounds per configuration of the options; 0: the cost only")
    args = parser.parse_args()
    os.environ["DALK_BUILD_DIR"] = os.path.abspath(args.build)
    import glusterfs
    reason = glusterfs.unavailable()
    if reason:
        print("skipped: " + reason)
        return 0
    tool = os.path.join(args.build, "bench", "dbase_tool")
    local_root = tempfile.mkdtemp(prefix="dalk-dfs-local-")
    try:
        cost(glusterfs, tool, local_root)
        if args.runs > 0:
            options(glusterfs, args.runs)
    finally:
        shutil.rmtree(local_root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
