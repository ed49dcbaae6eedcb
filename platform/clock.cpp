// The clock seam (filled by PlatformInstall) and the tick word derived from it.
#include "platform/clock.h"

Clock gClock{};
std::string (*gClockLocalIso8601)() = nullptr;

uint16_t ClockTicks() {
    // 18.2065 ticks a second: ms * 182065 / 10000000.
    const int64_t ms = gClock.monotonicMs();
    return static_cast<uint16_t>(ms * 182065 / 10000000);
}
