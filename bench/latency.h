// Latency of a reader waiting for single bytes written to the caller's end of a line.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

struct Latencies {
    double medianUs, p99Us;
};

// Writes single bytes to the caller's end once the reader is waiting (and has been asleep
// for sleepMs) and measures the time from each write until the reader has the byte.
template <typename Reader>
Latencies MeasureLatency(int caller, int samples, int sleepMs, Reader readOne) {
    using Steady = std::chrono::steady_clock;
    std::atomic<int> waiting{0};
    std::atomic<int64_t> writtenAt{0};
    std::thread writer([&] {
        for (int i = 1; i <= samples; ++i) {
            while (waiting.load() < i) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            writtenAt.store(Steady::now().time_since_epoch().count());
            const char byte = static_cast<char>('a' + i % 26);
            (void)!write(caller, &byte, 1);
        }
    });
    std::vector<double> us;
    for (int i = 1; i <= samples; ++i) {
        waiting.store(i);
        readOne();
        const int64_t now = Steady::now().time_since_epoch().count();
        us.push_back(
            std::chrono::duration<double, std::micro>(Steady::duration(now - writtenAt.load()))
                .count());
    }
    writer.join();
    std::sort(us.begin(), us.end());
    return Latencies{us[us.size() / 2], us[us.size() * 99 / 100]};
}
