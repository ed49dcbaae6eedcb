"""Nodes on two machines sharing one list on GlusterFS.

A volume is brought up on this machine (glusterd started by the test, the brick on the
local disk) with the options docs/multinode.md names, and mounted twice by separate FUSE
client processes, standing for two machines; a third mount reads the result. Each test
works in a directory of its own on the volume:

- four table_node processes per mount add, edit and delete their own boards at once,
  starting on an empty directory; the list must then hold exactly the boards every node
  was told it holds, read with python3-dbf, and each index must hold every record once,
  in order (walked from the dBase III layout). `dalk --check` there names the file system
  and warns;
- two doors, one on each mount, each with a caller adding boards at the same time: every
  board added is on the list and in every index.

Skipped, with the reason, where FUSE or GlusterFS is not available.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glusterfs  # noqa: E402
import harness  # noqa: E402

BINARY = os.environ.get("DALK_BINARY", os.path.join(glusterfs.BUILD, "dalk"))
NODES_PER_MOUNT = 4
CHANGES = 30
BOARDS_PER_DOOR = 8
PROMPT = "left]:=->"
ADD_LABELS = ["Name of BBS", "Location", "Maximum baudrate", "Modem equipment", "Phone number",
              "Other info", "Fidonet address"]


def door_sys(name, level=10):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, str(level), "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def adds(door, node, count):
    """A caller's keys for `count` adds, as a generator: it yields each text to wait for
    and sends the next keys once the driver has seen it."""
    yield PROMPT
    for i in range(1, count + 1):
        door.send_caller("a")
        values = ["Node %d Board %d" % (node, i), "Town", "2400", "Modem",
                  "%d-%d" % (node, i), "added", "2:%d/%d" % (node, i)]
        for label, value in zip(ADD_LABELS, values):
            yield label
            door.send_caller(value + "\r")
        yield "Is this correct (Y/n):"
        door.send_caller("\r")
        yield PROMPT
    door.send_caller("q")
    yield "Returning to BBS..."


def drive(doors_and_keys, seconds_per_step=30):
    """Runs the callers of several doors at once: each waits for its door's next text
    while the others go on."""
    active = [[door, keys, next(keys), 0, time.monotonic()] for door, keys in doors_and_keys]
    while active:
        for entry in list(active):
            door, keys, wanted, mark, since = entry
            ended = door.proc.poll() is not None
            door.pump(0.01)
            while ended:  # a door that ended: everything it sent before
                before = len(door.caller.raw)
                door.pump(0.1)
                if len(door.caller.raw) == before:
                    break
            raw = bytes(door.caller.raw)
            at = raw.find(wanted.encode("latin-1"), mark)
            if at < 0:
                if time.monotonic() - since > seconds_per_step or ended:
                    raise AssertionError("%r not sent (door exit %s); the caller sees:\n%s" % (
                        wanted, door.proc.poll(), door.caller.text()))
                continue
            entry[3] = at + len(wanted)
            entry[4] = time.monotonic()
            try:
                entry[2] = next(keys)
            except StopIteration:
                active.remove(entry)


class GlusterFsNodes(unittest.TestCase):
    cluster = None

    @classmethod
    def setUpClass(cls):
        reason = glusterfs.unavailable()
        if reason:
            print("test_glusterfs skipped: " + reason, file=sys.stderr)
            raise unittest.SkipTest(reason)
        cls.cluster = glusterfs.Cluster()
        cls.cluster.__enter__()
        try:
            cls.a, cls.b = cls.cluster.mount(), cls.cluster.mount()
            cls.checker = cls.cluster.mount()
        except BaseException:
            cls.cluster.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.cluster is not None:
            cls.cluster.stop()

    def directories(self, name):
        """The test's directory as each mount shows it, and as the checker's mount does."""
        os.mkdir(os.path.join(self.a, name))
        return [os.path.join(m, name) for m in (self.a, self.b, self.checker)]

    def test_two_machines_changing_the_list_at_once_lose_nothing(self):
        self.assertTrue(os.access(glusterfs.NODE, os.X_OK), "build it first: " + glusterfs.NODE)
        a, b, checker = self.directories("nodes")
        boards, faults, _ = glusterfs.run_nodes([a, b], NODES_PER_MOUNT, CHANGES)
        self.assertEqual(faults, [])
        self.assertEqual(glusterfs.table_problems(checker, boards), [])
        self.assertGreater(len(boards), NODES_PER_MOUNT * 2 * 2)
        self.check_names_the_file_system(a)

    def test_two_doors_adding_at_once_keep_every_board(self):
        a, b, checker = self.directories("doors")
        for name in ("DALK.ANS", "DALK.ASC", "DALKFTP.ANS", "DALKFTP.ASC"):
            src = os.path.join(harness.SHARE, name)
            if os.path.exists(src):
                shutil.copy(src, a)
        with open(os.path.join(a, "RURIDOZ.CFG"), "w") as f:
            f.write("LEVEL=10\r\n")
        doors = []
        try:
            for node, mount_dir in ((1, a), (2, b)):
                drop = tempfile.mkdtemp(prefix="dalk-gluster-drop-")
                self.addCleanup(shutil.rmtree, drop, True)
                with open(os.path.join(drop, "DOOR.SYS"), "w") as f:
                    f.write(door_sys("Sysop Node%d" % node))
                with open(os.path.join(a, "NODE%d.CFG" % node), "w") as f:
                    f.write("GAP\r\n%s/\r\n\r\n\r\n0\r\n" % drop)
                doors.append(harness.Door(["NODE%d.CFG" % node], mount_dir, caller="socket",
                                          env={"DALK_CONSOLE_SOCKET": "off"}))
            drive([(door, adds(door, node, BOARDS_PER_DOOR))
                   for node, door in enumerate(doors, start=1)])
            for door in doors:
                self.assertEqual(door.wait_exit(), 0)
        finally:
            for door in doors:
                door.close()
        boards = [("Node %d Board %d" % (node, i), "%d-%d" % (node, i), "added")
                  for node in (1, 2) for i in range(1, BOARDS_PER_DOOR + 1)]
        self.assertEqual(glusterfs.table_problems(checker, boards), [])

    def check_names_the_file_system(self, directory):
        """--check in a node directory on the volume names it and warns."""
        config = os.path.join(directory, "DALK.CFG")
        with open(config, "w") as f:
            f.write("GAP\r\n%s/\r\n\r\n\r\n0\r\n" % directory)
        out = subprocess.run([BINARY, "--check", config, "/L"], cwd=directory,
                             capture_output=True, text=True, timeout=60,
                             stdin=subprocess.DEVNULL).stdout
        self.assertIn("file system      fuse.glusterfs (network or FUSE)", out)
        self.assertIn("Warning: the list is on a network or FUSE file system", out)


if __name__ == "__main__":
    unittest.main()
