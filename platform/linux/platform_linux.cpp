// The Linux platform, installed in every seam at start-up.
#include "platform/platform.h"

#include "platform/console_share.h"
#include "platform/linux/clock_linux.h"
#include "platform/linux/command_io.h"
#include "platform/linux/console_open.h"
#include "platform/linux/console_share.h"
#include "platform/linux/console_watch.h"
#include "platform/linux/file_access.h"
#include "platform/linux/file_replace_linux.h"
#include "platform/linux/file_system_linux.h"
#include "platform/linux/files_linux.h"
#include "platform/linux/line_open.h"
#include "platform/linux/process_linux.h"
#include "platform/linux/table_files_linux.h"

// Fills the program's platform seams with the Linux functions, part by part, and must run before
// code that calls through a seam such as gFiles.
void PlatformInstall() {
    LinuxClockInstall();
    LinuxProcessInstall();
    LinuxConsoleInstall();
    LinuxLineInstall();
    LinuxFilesInstall();
    LinuxFileReplaceInstall();
    LinuxFileAccessInstall();
    LinuxCommandIoInstall();
    LinuxTableFilesInstall();
    LinuxFileSystemInstall();
    // This table is filled here directly instead of by an install function of its own. The entries
    // go by position, so their order has to follow the members of ConsoleShare.
    gConsoleShare = ConsoleShare{LinuxShareDefaultName,  LinuxShareClearGone, LinuxShareListen,
                                 LinuxShareDescribeWith, LinuxShareWatchers,  LinuxShareRunShell,
                                 LinuxShareStop,         LinuxConsoleWatch};
}
