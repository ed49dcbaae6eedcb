// Files replaced whole on Linux, installed by PlatformInstall.
#pragma once

void LinuxFileReplaceInstall();
