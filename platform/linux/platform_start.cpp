// Installs the Linux platform before main, for the programs that are not the door itself
// (the tests, the benchmarks, the fuzz targets and the tools): they compile this file in.
// The door chooses its platform in main. The constructor runs before the program's static
// initialisers (priority 101, the first one not reserved), so that those may copy a seam.
#include "platform/platform.h"

namespace {

__attribute__((constructor(101))) void StartPlatform() {
    PlatformInstall();
}

}  // namespace
