// The seam of files replaced whole, filled by PlatformInstall.
#include "platform/file_replace.h"

FileReplacing gFileReplacing{};
