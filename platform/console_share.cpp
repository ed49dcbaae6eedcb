// The console share's seam, filled by PlatformInstall.
#include "platform/console_share.h"

ConsoleShare gConsoleShare{};
