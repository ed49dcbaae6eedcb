// The file system on Linux, installed by PlatformInstall.
#pragma once

void LinuxFilesInstall();
