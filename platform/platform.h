// The choice of the platform, made once at start-up: PlatformInstall fills every seam of
// platform/ (console, clock, process, line, files) with the platform's own operations. It
// is defined by the one platform folder linked into the program (platform/linux/); the
// program calls it first, and a test installs its doubles over it afterwards.
#pragma once

void PlatformInstall();
