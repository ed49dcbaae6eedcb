"""A GlusterFS volume on this machine, for the tests and measurements of several nodes.

glusterd runs from a working directory of its own under a scratch directory (nothing of
/var/lib/glusterd is used), the volume's brick lies under the same directory on the local
disk (created with `force`), and each mount is a separate FUSE client process, standing
for a machine of its own. Everything is taken down again, volume, mounts, brick and
management processes, whatever happened in between.
"""

import fcntl
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

VOLUME = "dalkv"

# The volume's caches that let a client read what it holds instead of what the brick
# holds: the options docs/multinode.md asks for.
SAFE_VOLUME_OPTIONS = [
    ("performance.quick-read", "off"),
    ("performance.io-cache", "off"),
    ("performance.read-ahead", "off"),
    ("performance.write-behind", "off"),
    ("performance.stat-prefetch", "off"),
    ("performance.open-behind", "off"),
    ("performance.readdir-ahead", "off"),
]
# The mount's kernel caches of attributes and names: none. The page cache is kept (no
# direct I/O), as on an ordinary mount; the door drops what it read under each lock.
SAFE_MOUNT_OPTIONS = ["--attribute-timeout=0", "--entry-timeout=0", "--negative-timeout=0",
                      "--direct-io-mode=disable"]

BINARIES = ("glusterd", "gluster", "glusterfs")
MANAGEMENT_PORT = 24007
# One glusterd per machine: a second test run (another build tree) waits here for the
# first to take its volume down.
MACHINE_LOCK = "/tmp/dalk-glusterfs.lock"
_held = []


def unavailable():
    """Why no volume can be brought up here, or None."""
    if os.geteuid() != 0:
        return "glusterd needs root"
    missing = [b for b in BINARIES if shutil.which(b) is None]
    if missing:
        return "GlusterFS is not installed (%s; scripts/deps.sh installs it)" % " ".join(missing)
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as e:
        return "FUSE is not available: /dev/fuse: %s" % e.strerror
    if not _held:
        fd = os.open(MACHINE_LOCK, os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(fd, fcntl.LOCK_EX)  # held until this process ends
        _held.append(fd)
    with socket.socket() as s:
        if s.connect_ex(("127.0.0.1", MANAGEMENT_PORT)) == 0:
            return "a glusterd already listens on port %d" % MANAGEMENT_PORT
    return None


def wait_for(condition, seconds, what):
    """Polls condition() until it holds; raises after `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def ended(pid):
    """The process is gone or a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


class Cluster:
    """glusterd with one volume; mount() adds a client. Use as a context manager."""

    def __init__(self, volume_options=SAFE_VOLUME_OPTIONS):
        self.volume_options = volume_options
        self.root = tempfile.mkdtemp(prefix="dalk-gluster-")
        self.work = os.path.join(self.root, "glusterd")
        self.brick = os.path.join(self.root, "brick")
        self.mounts = []
        self.glusterd_pid = None
        self.host = socket.gethostname()

    def gluster(self, *args, check=True):
        out = subprocess.run(["gluster", "--mode=script"] + list(args), capture_output=True,
                             text=True, timeout=120)
        if check and out.returncode != 0:
            raise AssertionError("gluster %s: %s%s" % (" ".join(args), out.stdout, out.stderr))
        return out

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        os.makedirs(self.work)
        os.makedirs(os.path.join(self.root, "log"))
        groups = "/var/lib/glusterd/groups"
        if os.path.isdir(groups):
            shutil.copytree(groups, os.path.join(self.work, "groups"))
        vol = os.path.join(self.root, "glusterd.vol")
        with open("/etc/glusterfs/glusterd.vol") as f:
            text = f.read()
        with open(vol, "w") as f:
            f.write(text.replace("/var/lib/glusterd", self.work))
        pidfile = os.path.join(self.root, "glusterd.pid")
        subprocess.run(["glusterd", "-f", vol, "-p", pidfile,
                        "-l", os.path.join(self.root, "log", "glusterd.log")],
                       check=True, timeout=60)
        wait_for(lambda: os.path.exists(pidfile) and os.path.getsize(pidfile) > 0, 30,
                 "glusterd's pid file")
        with open(pidfile) as f:
            self.glusterd_pid = int(f.read().strip())
        wait_for(lambda: self.gluster("volume", "list", check=False).returncode == 0, 30,
                 "glusterd to answer")
        self.gluster("volume", "create", VOLUME, "%s:%s" % (self.host, self.brick), "force")
        for key, value in self.volume_options:
            self.gluster("volume", "set", VOLUME, key, value)
        self.gluster("volume", "start", VOLUME)

    def mount(self, options=SAFE_MOUNT_OPTIONS):
        """A new FUSE client of the volume; its mount point."""
        point = os.path.join(self.root, "mount%d" % (len(self.mounts) + 1))
        os.makedirs(point)
        log = os.path.join(self.root, "log", os.path.basename(point) + ".log")
        subprocess.run(["glusterfs", "--volfile-server=" + self.host, "--volfile-id=" + VOLUME,
                        "--log-file=" + log] + list(options) + [point], check=True, timeout=60)
        self.mounts.append(point)
        wait_for(lambda: os.path.ismount(point), 30, "the mount " + point)
        return point

    def brick_pids(self):
        pids = []
        rundir = os.path.join("/var/run/gluster/vols", VOLUME)
        if os.path.isdir(rundir):
            for name in os.listdir(rundir):
                if name.endswith(".pid"):
                    try:
                        with open(os.path.join(rundir, name)) as f:
                            pids.append(int(f.read().strip()))
                    except (OSError, ValueError):
                        pass
        return pids

    def stop(self):
        for point in reversed(self.mounts):
            if os.path.ismount(point):
                subprocess.run(["umount", point], capture_output=True, timeout=60)
            if os.path.ismount(point):
                subprocess.run(["umount", "-l", point], capture_output=True, timeout=60)
        self.mounts = []
        bricks = self.brick_pids()
        if self.glusterd_pid is not None:
            self.gluster("volume", "stop", VOLUME, "force", check=False)
            self.gluster("volume", "delete", VOLUME, check=False)
            bricks += self.brick_pids()
            for pid in set(bricks):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            try:
                os.kill(self.glusterd_pid, signal.SIGTERM)
                wait_for(lambda: ended(self.glusterd_pid), 30, "glusterd to end")
            except OSError:
                pass
            except AssertionError:
                os.kill(self.glusterd_pid, signal.SIGKILL)
            self.glusterd_pid = None
        shutil.rmtree(os.path.join("/var/run/gluster/vols", VOLUME), ignore_errors=True)
        if not os.environ.get("DALK_KEEP_WORKDIRS"):
            shutil.rmtree(self.root, ignore_errors=True)


BUILD = os.environ.get("DALK_BUILD_DIR", os.path.join(os.getcwd(), "build"))
NODE = os.path.join(BUILD, "bench", "table_node")


def run_nodes(dirs, per_dir, changes, seed=1):
    """Runs per_dir table_node processes on each directory at once, each making `changes`
    changes; gives back (boards each node expects on the list, faults, ms per change)."""
    procs = []
    for d, directory in enumerate(dirs):
        for k in range(per_dir):
            tag = "N%d%d" % (d + 1, k + 1)
            procs.append(subprocess.Popen(
                [NODE, directory, tag, str(changes), str(seed * 1000 + d * 100 + k)],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
    boards, faults, times = [], [], []
    for p in procs:
        out, _ = p.communicate(timeout=600)
        for line in out.splitlines():
            if line.startswith("board "):
                boards.append(tuple(line[6:].split("|")))
            elif line.startswith("time "):
                times.append(float(line.split()[1]))
            elif line.strip():
                faults.append(line)
        if p.returncode not in (0, 1):
            faults.append("table_node ended with %d" % p.returncode)
    return boards, faults, sum(times) / len(times) if times else 0.0


def table_problems(directory, boards):
    """What is wrong with the table in `directory` against the boards the nodes expect:
    read with python3-dbf, each index walked from the dBase III layout."""
    import dbf
    from test_dbf_independent_reader import INDEXES, FIELDS, ndx_entries

    problems = []
    t = dbf.Table(os.path.join(directory, "DALK.DBF"))
    t.open(dbf.READ_ONLY)
    try:
        rows = [([r[f] for f in t.field_names], dbf.is_deleted(r)) for r in t]
    finally:
        t.close()
    live = [(v[0].rstrip(), v[5].rstrip(), v[6].rstrip()) for v, deleted in rows if not deleted]
    want = sorted(boards)
    have = sorted(live)
    missing = sorted(set(want) - set(have))
    extra = sorted(set(have) - set(want))
    if missing:
        problems.append("%d of %d boards lost, e.g. %s" % (len(missing), len(want), missing[:3]))
    if extra:
        problems.append("%d boards on the list that should not be, e.g. %s" % (
            len(extra), extra[:3]))
    if len(have) != len(set(have)):
        problems.append("%d boards twice" % (len(have) - len(set(have))))
    for name, column in INDEXES:
        try:
            entries = ndx_entries(os.path.join(directory, name), FIELDS[column][1])
        except (AssertionError, OSError, IndexError, struct.error) as e:
            problems.append("%s cannot be walked: %r" % (name, e))
            continue
        expected = sorted((v[column], n) for n, (v, _) in enumerate(rows, start=1))
        if entries != expected:
            problems.append("%s is not exact: %d entries, %d records" % (
                name, len(entries), len(rows)))
    return problems
