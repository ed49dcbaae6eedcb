// The seam of what this process may do with a file, filled by PlatformInstall.
#include "platform/file_access.h"

FileAccess gFileAccess{};
