// The seam of the file system's kind, filled by PlatformInstall.
#include "platform/file_system.h"

FileSystemKinds gFileSystemKinds{};
