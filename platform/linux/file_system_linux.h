// The kind of file system on Linux, installed by PlatformInstall.
#pragma once

void LinuxFileSystemInstall();
