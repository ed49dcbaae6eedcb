// The --check lines about the node directory's file system, and the kinds the platform
// tells apart.
#include "door/door_check_fs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DoorCheckFileSystem, NamesTheFileSystemAndWarnsOnANetworkOrFuseOne) {
    struct Case {
        FileSystemKind kind;
        const char* second;  // the line after "List"
        bool warns;
    };
    const Case kCases[] = {
        {{"ext4", false, true}, "  file system      ext4 (local)", false},
        {{"unknown (0x1234)", false, false}, "  file system      unknown (0x1234) (local)", false},
        {{"nfs", true, true}, "  file system      nfs (network or FUSE)", true},
        {{"fuse.glusterfs", true, true},
         "  file system      fuse.glusterfs (network or FUSE)",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind.name);
        const std::string lines = DoorCheckFileSystemLines(c.kind);
        EXPECT_EQ(lines.rfind("List\n" + std::string(c.second) + "\n", 0), 0u) << lines;
        EXPECT_EQ(lines.find("Warning: ") != std::string::npos, c.warns) << lines;
        if (c.warns) {
            for (const char* what : {"NFS version 4", "GlusterFS", "timeouts 0", "multinode.md"}) {
                EXPECT_NE(lines.find(what), std::string::npos) << what;
            }
        }
    }
}

// The directories of this machine that every Linux has: /proc and /dev/shm (tmpfs) are
// local; the test's own directory is local too unless the build runs on a network mount.
TEST(DoorCheckFileSystem, ThePlatformTellsLocalFileSystemsApart) {
    FileSystemKind kind;
    ASSERT_TRUE(FileSystemOf("/dev/shm", kind));
    EXPECT_EQ(kind.name, "tmpfs");
    EXPECT_TRUE(kind.known);
    EXPECT_FALSE(kind.shared);
    EXPECT_FALSE(FileSystemOf("/no/such/directory", kind));
}

}  // namespace
