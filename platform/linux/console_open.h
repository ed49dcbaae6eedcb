// The choice of the sysop's console on Linux, installed by PlatformInstall (with the
#pragma once

// headless console as gConsole until a console is chosen).
void LinuxConsoleInstall();
