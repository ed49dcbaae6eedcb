// The console's choice seam, filled by PlatformInstall.
#include "platform/console_open.h"

ConsoleChoice gConsoleChoice{};
