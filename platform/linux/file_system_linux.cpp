// File system types from statfs's f_type, and for FUSE the subtype the mount table gives
// (fuse.glusterfs, fuse.sshfs, ...).
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_system.h"

namespace {

struct KnownType {
    uint32_t magic;
    const char* name;
    bool shared;
};

// The magic numbers of linux/magic.h and of the file systems that keep theirs elsewhere.
constexpr KnownType kTypes[] = {
    {0xEF53, "ext4", false},  // ext2, ext3 and ext4 share it
    {0x58465342, "xfs", false},      {0x9123683E, "btrfs", false},
    {0x01021994, "tmpfs", false},    {0x858458F6, "ramfs", false},
    {0x794C7630, "overlay", false},  {0x2FC12FC1, "zfs", false},
    {0xF2F52010, "f2fs", false},     {0xCA451A4E, "bcachefs", false},
    {0x52654973, "reiserfs", false}, {0x3153464A, "jfs", false},
    {0x4D44, "vfat", false},         {0x2011BAB0, "exfat", false},
    {0x5346544E, "ntfs", false},     {0x7366746E, "ntfs3", false},
    {0x482B, "hfsplus", false},      {0x73717368, "squashfs", false},
    {0x9660, "iso9660", false},      {0x15013346, "udf", false},
    {0x6969, "nfs", true},           {0x517B, "smb", true},
    {0xFF534D42, "cifs", true},      {0xFE534D42, "smb2", true},
    {0x65735546, "fuse", true},      {0x00C36400, "ceph", true},
    {0x01021997, "9p", true},        {0x5346414F, "afs", true},
    {0x6B414653, "afs", true},       {0x73757245, "coda", true},
    {0x564C, "ncp", true},           {0x7461636F, "ocfs2", true},
    {0x01161970, "gfs2", true},      {0x0BD00BD0, "lustre", true},
    {0x20030528, "orangefs", true},  {0x47504653, "gpfs", true},
};

void Classify(uint32_t magic, FileSystemKind& out) {
    for (const KnownType& t : kTypes) {
        if (t.magic != magic) continue;
        out.name = t.name;
        out.shared = t.shared;
        out.known = true;
        return;
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "unknown (0x%x)", magic);
    out.name = hex;
    out.shared = false;
    out.known = false;
}

// The mount table's type of the mount that holds the device (for FUSE its subtype,
// "fuse.glusterfs"); empty when it is not found.
std::string MountType(dev_t device) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root point options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        unsigned major = 0, minor = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) continue;
        if (makedev(major, minor) != device) continue;
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type;
        rest >> type;
        return type;
    }
    return std::string();
}

}  // namespace

bool FileSystemOf(const char* path, FileSystemKind& out) {
    struct statfs fs;
    struct stat st;
    if (statfs(path, &fs) != 0 || stat(path, &st) != 0) return false;
    Classify(static_cast<uint32_t>(fs.f_type), out);
    if (out.name == "fuse") {
        const std::string type = MountType(st.st_dev);
        if (type.rfind("fuse.", 0) == 0) out.name = type;
    }
    return true;
}

bool FileSystemOfFile(int fd, FileSystemKind& out) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    Classify(static_cast<uint32_t>(fs.f_type), out);
    return true;
}
