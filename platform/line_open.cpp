// The line seam, filled by PlatformInstall.
#include "platform/line_open.h"

LineSystem gLineSystem{};
