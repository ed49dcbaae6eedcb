// Opening the caller's line on Linux, installed by PlatformInstall.
#pragma once

void LinuxLineInstall();
