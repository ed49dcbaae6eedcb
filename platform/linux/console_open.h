// The choice of the sysop's console on Linux, installed by PlatformInstall (with the
// headless console as gConsole until a console is chosen).
#pragma once

void LinuxConsoleInstall();
