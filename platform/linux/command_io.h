// What the sysop's table commands need of Linux beyond files: installed by PlatformInstall.
#pragma once

void LinuxCommandIoInstall();
