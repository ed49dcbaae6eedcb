// The table engine's files on Linux, installed by PlatformInstall.
#pragma once

void LinuxTableFilesInstall();
