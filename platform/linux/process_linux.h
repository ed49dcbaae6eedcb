// Ending the program and running child programs on Linux, installed by PlatformInstall.
#pragma once

void LinuxProcessInstall();
