// The seam of the sysop's table commands, filled by PlatformInstall.
#include "platform/command_io.h"

CommandIo gCommandIo{};
