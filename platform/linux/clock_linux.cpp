// The clock on Linux: local time of day, CLOCK_MONOTONIC and poll().
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace {

// Supplies the program's time through the gClock table, whose entries read the wall clock, the
// monotonic clock, sleep or wait for input. Wall time serves dates and stamps; intervals use
// monotonic time, which setting the clock does not move. ClockTicks goes through the table, so a
// replaced clock drives it too.
TimeOfDay LinuxTimeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                     static_cast<uint16_t>(local.tm_sec),
                     static_cast<uint16_t>(now.tv_nsec / 10000000)};
}

Date LinuxToday() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int64_t LinuxMonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void LinuxSleepMs(int ms) {
    if (ms <= 0) return;
    timespec span{ms / 1000, (ms % 1000) * 1000000L};
    // An interrupted nanosleep leaves the remaining time in span, so a signal does not shorten or
    // restart the sleep.
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

// Negative descriptors are skipped and at most eight are polled; with none left this is a plain
// wait. A timeout and a signal both give false.
bool LinuxWaitReadable(const int* fds, int count, int timeoutMs) {
    pollfd set[8];
    int used = 0;
    for (int i = 0; i < count && used < 8; ++i) {
        if (fds[i] >= 0) set[used++] = pollfd{fds[i], POLLIN, 0};
    }
    const int ready = poll(set, used, timeoutMs < 0 ? -1 : timeoutMs);
    return ready > 0;
}

}  // namespace

Clock gClock = {LinuxTimeOfDay, LinuxToday, LinuxMonotonicMs, LinuxSleepMs, LinuxWaitReadable};

std::string ClockLocalIso8601() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[96];
    const long offset = local.tm_gmtoff / 60;
    // The sign is printed apart from the absolute offset: -210 minutes gives "-03:30".
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return text;
}

// The count wraps at 65536, about once an hour, so compare ticks by 16-bit difference.
uint16_t ClockTicks() {
    // 18.2065 ticks a second: ms * 182065 / 10000000.
    const int64_t ms = gClock.monotonicMs();
    return static_cast<uint16_t>(ms * 182065 / 10000000);
}
