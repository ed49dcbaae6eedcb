// The clock on Linux, installed in the clock seam by PlatformInstall.
#pragma once

void LinuxClockInstall();
