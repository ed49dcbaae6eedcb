// The blocking wait shared by every loop that waits for a key.
#include "platform/wait.h"

#include "platform/clock.h"
#include "platform/console.h"

bool PlatformWaitInput(int lineFd, int timeoutMs) {
    if (gConsole.present != nullptr) gConsole.present();
    const int fds[2] = {gConsole.inputFd != nullptr ? gConsole.inputFd() : -1, lineFd};
    return gClock.waitReadable(fds, 2, timeoutMs);
}

bool PlatformWaitConsole(int timeoutMs) {
    if (gConsole.present != nullptr) gConsole.present();
    const int fd = gConsole.inputFd != nullptr ? gConsole.inputFd() : -1;
    return gClock.waitReadable(&fd, 1, timeoutMs);
}

int WaitMsForTicks(int32_t ticks) {
    return static_cast<int>((int64_t{ticks < 1 ? 1 : ticks} * 10000000 + 182064) / 182065);
}
