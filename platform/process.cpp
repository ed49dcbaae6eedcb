// The process seam (filled by PlatformInstall) and the one way the program ends.
#include "platform/process.h"

#include <cstdlib>

#include "platform/console.h"

Process gProcess{};

namespace {

void (*gShutdown)() = nullptr;
bool gEnding = false;

}  // namespace

void ProcessSetShutdown(void (*shutdown)()) {
    gShutdown = shutdown;
}

bool ProcessEnding() {
    return gEnding;
}

void ProcessEnd(int code) {
    if (!gEnding) {
        gEnding = true;
        if (gShutdown != nullptr) gShutdown();
        if (gConsole.close != nullptr) gConsole.close();
    }
    gProcess.exit(code);
    std::_Exit(code);
}

void ProcessReset() {
    gEnding = false;
}
