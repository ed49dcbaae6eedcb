// The --check lines about the file system of the node directory: where several machines
// share the list, its file system decides whether they may (docs/multinode.md).
#pragma once

#include <string>

#include "platform/file_system.h"

// The lines for a node directory on a file system of this kind: its name, and on a network
// or FUSE file system a warning naming what makes it safe.
std::string DoorCheckFileSystemLines(const FileSystemKind& kind);

// Prints those lines for the working directory (the node directory).
void DoorCheckFileSystem();
