"""Nodes on two machines sharing one list on GlusterFS.

A volume is brought up on this machine (glusterd started by the test, the brick on the
local disk) with the options docs/multinode.md names, and mounted twice by separate FUSE
client processes, standing for two machines. Four table_node processes per mount add,
edit and delete their own boards at once, starting on an empty directory; afterwards the
list must hold exactly the boards every node was told it holds, read with python3-dbf
through a third mount, and each index must hold every record once, in order.

Skipped, with the reason, where FUSE or GlusterFS is not available.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glusterfs  # noqa: E402

NODES_PER_MOUNT = 4
CHANGES = 30


class GlusterFsNodes(unittest.TestCase):
    def setUp(self):
        reason = glusterfs.unavailable()
        if reason:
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


if __name__ == "__main__":
    unittest.main()
