"""Nodes on two machines sharing one list on GlusterFS.

A volume is brought up on this machine (glusterd started by the test, the brick on the
local disk) with the options docs/multinode.md names, and mounted twice by separate FUSE
client processes, standing for two machines. Four table_node processes per mount add,
edit and delete their own boards at once, starting on an empty directory; afterwards the
list must hold exactly the boards every node was told it holds, read with python3-dbf
through a third mount, and each index must hold every record once, in order. `dalk
--check` in that directory names the file system and warns.

Skipped, with the reason, where FUSE or GlusterFS is not available.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glusterfs  # noqa: E402

BINARY = os.environ.get("DALK_BINARY", os.path.join(glusterfs.BUILD, "dalk"))
NODES_PER_MOUNT = 4
CHANGES = 30


class GlusterFsNodes(unittest.TestCase):
    def setUp(self):
        reason = glusterfs.unavailable()
        if reason:
            print("test_glusterfs skipped: " + reason, file=sys.stderr)
            self.skipTest(reason)
        self.assertTrue(os.access(glusterfs.NODE, os.X_OK), "build it first: " + glusterfs.NODE)

    def test_two_machines_changing_the_list_at_once_lose_nothing(self):
        with glusterfs.Cluster() as cluster:
            a, b = cluster.mount(), cluster.mount()
            boards, faults, _ = glusterfs.run_nodes([a, b], NODES_PER_MOUNT, CHANGES)
            self.assertEqual(faults, [])
            checker = cluster.mount()
            self.assertEqual(glusterfs.table_problems(checker, boards), [])
            self.assertGreater(len(boards), NODES_PER_MOUNT * 2 * 2)
            self.check_names_the_file_system(a)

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
