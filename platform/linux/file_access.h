// What this process may do with a file, on Linux: installed by PlatformInstall.
#pragma once

void LinuxFileAccessInstall();
