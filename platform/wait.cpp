// The blocking wait shared by every loop that waits for a key.
#include "platform/wait.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/console.h"

namespace {

// The timeout cut to the console's own next moment, if it has one before.
int ByConsoleDue(int timeoutMs) {
    const int64_t due = gConsole.dueMs != nullptr ? gConsole.dueMs() : -1;
    if (due < 0) return timeoutMs;
    const int64_t left = std::max<int64_t>(due - gClock.monotonicMs(), 0);
    return timeoutMs < 0 || left < timeoutMs ? static_cast<int>(left) : timeoutMs;
}

bool Told(bool readable) {
    if (gConsole.woke != nullptr) gConsole.woke(readable);
    return readable;
}

}  // namespace

bool PlatformWaitInput(int lineFd, int timeoutMs) {
    if (gConsole.present != nullptr) gConsole.present();
    const int fds[2] = {gConsole.inputFd != nullptr ? gConsole.inputFd() : -1, lineFd};
    return Told(gClock.waitReadable(fds, 2, ByConsoleDue(timeoutMs)));
}

bool PlatformWaitConsole(int timeoutMs) {
    if (gConsole.present != nullptr) gConsole.present();
    const int fd = gConsole.inputFd != nullptr ? gConsole.inputFd() : -1;
    return Told(gClock.waitReadable(&fd, 1, ByConsoleDue(timeoutMs)));
}

int WaitMsForTicks(int32_t ticks) {
    return static_cast<int>((int64_t{ticks < 1 ? 1 : ticks} * 10000000 + 182064) / 182065);
}
