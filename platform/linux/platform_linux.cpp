// The Linux platform, installed in every seam at start-up.
#include "platform/platform.h"

#include "platform/console_share.h"
#include "platform/linux/platform_linux.h"

void PlatformInstall() {
    LinuxClockInstall();
    LinuxProcessInstall();
    LinuxConsoleInstall();
    LinuxLineInstall();
    LinuxFilesInstall();
    LinuxFileReplaceInstall();
    gConsoleShare = ConsoleShare{LinuxShareListen,   LinuxSharePath, LinuxShareWatchers,
                                 LinuxShareRunShell, LinuxShareStop, LinuxConsoleWatch};
}
