// What waiting for a key costs on the real clock: the CPU DoorGetKey uses while nothing
// arrives, against a wait that spins as a polling loop would, and the delay from a byte
// written to the caller's socket to DoorGetKey returning it, against a bare poll() and
// read() on the same socket.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/latency.h"
#include "door/interact/key_input.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line_device.h"
#include "platform/wait.h"

namespace {

using Steady = std::chrono::steady_clock;

// The door's end of a socket pair as its line: just enough of a device for waiting.
int gDoorFd = -1;
bool gHungUp = false;

int SocketRead(uint8_t* buffer, int capacity) {
    const ssize_t n = recv(gDoorFd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) gHungUp = true;
    return gHungUp ? -1 : 0;
}
int SocketWrite(const uint8_t* data, int length) {
    const ssize_t n = send(gDoorFd, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n < 0 ? (errno == EAGAIN ? 0 : -1) : static_cast<int>(n);
}
bool SocketWaitWritable(int) {
    return true;
}
bool SocketCarrier() {
    return !gHungUp;
}
bool SocketCts() {
    return true;
}
void SocketSetDtr(bool) {}
void SocketSetSpeed(long) {}
void SocketSetLineControl(uint8_t) {}
int SocketFd() {
    return gDoorFd;
}
void SocketClose() {}
bool SocketNoModemLines() {
    return false;
}
void SocketHangUp() {}

LineDevice gSocketLine = {SocketRead,  SocketWrite,  SocketWaitWritable, SocketCarrier,
                          SocketCts,   SocketSetDtr, SocketSetSpeed,     SocketSetLineControl,
                          SocketFd,    SocketFd,     SocketClose,        SocketNoModemLines,
                          SocketHangUp};
LineDevice* OpenSocketLine(const LineSetting&) {
    return &gSocketLine;
}

void NoKeys() {}
int NoKeyboard() {
    return -1;
}
void NoScreen() {}

// A remote session at 38400 bit/s on a fresh socket pair; returns the caller's end.
int StartSession() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
    ComClose();
    ComResetState();
    gDoorFd = pair[0];
    gHungUp = false;
    gConsole = ConsoleDevice{NoKeys, NoKeyboard, NoScreen, NoScreen, NoScreen, NoScreen};
    gLineOpen = OpenSocketLine;
    gSession = DoorSession{};
    gSession.baudRate = 38400;
    gSession.comPort = 1;
    gSession.startTime = gClock.timeOfDay();
    ConsoleSetWindow(1, 1, kScreenColumns, 23);
    ComOpen(1, LineSettingParse("fd:0"), 0);
    return pair[1];
}

void EndSession(int callerFd) {
    ComClose();
    close(callerFd);
    close(gDoorFd);
    gDoorFd = -1;
}

double ThreadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Seconds(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU per second of waiting, spinning on the receive ring as a wait without blocking does.
double SpinningCpuMsPerSecond(double seconds) {
    const int caller = StartSession();
    const double cpu0 = ThreadCpuMs();
    const auto end = Steady::now() + std::chrono::duration<double>(seconds);
    while (Steady::now() < end) {
        benchmark::DoNotOptimize(ComCharReady());
    }
    const double cpu = ThreadCpuMs() - cpu0;
    EndSession(caller);
    return cpu / seconds;
}

// DoorGetKey with nothing arriving for the idle span, then one byte to let it return.
void BM_IdleWaitCpu(benchmark::State& state) {
    const double idleSeconds = static_cast<double>(state.range(0));
    double doorCpuMs = 0;
    double waitedSeconds = 0;
    for (auto _ : state) {
        const int caller = StartSession();
        std::thread wake([caller, idleSeconds] {
            std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
            const char byte = 'k';
            (void)!write(caller, &byte, 1);
        });
        const Steady::time_point t0 = Steady::now();
        const double cpu0 = ThreadCpuMs();
        benchmark::DoNotOptimize(DoorGetKey());
        doorCpuMs = ThreadCpuMs() - cpu0;
        waitedSeconds = Seconds(Steady::now() - t0);
        wake.join();
        EndSession(caller);
    }
    const double spinPerSecond = SpinningCpuMsPerSecond(1.0);
    state.counters["door_cpu_ms"] = doorCpuMs;
    state.counters["waited_s"] = waitedSeconds;
    state.counters["door_cpu_ms_per_s"] = doorCpuMs / waitedSeconds;
    state.counters["spin_cpu_ms_per_s"] = spinPerSecond;
    state.counters["door_vs_spin"] = doorCpuMs / waitedSeconds / spinPerSecond;
}
BENCHMARK(BM_IdleWaitCpu)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void BM_KeyLatency(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    Latencies door{}, bare{};
    for (auto _ : state) {
        int caller = StartSession();
        door = MeasureLatency(caller, samples, 2, [] { benchmark::DoNotOptimize(DoorGetKey()); });
        EndSession(caller);

        caller = StartSession();
        bare = MeasureLatency(caller, samples, 2, [] {
            pollfd p{gDoorFd, POLLIN, 0};
            while (poll(&p, 1, -1) == 0) {
            }
            char byte;
            benchmark::DoNotOptimize(read(gDoorFd, &byte, 1));
        });
        EndSession(caller);
    }
    state.counters["door_median_us"] = door.medianUs;
    state.counters["door_p99_us"] = door.p99Us;
    state.counters["bare_median_us"] = bare.medianUs;
    state.counters["bare_p99_us"] = bare.p99Us;
    state.counters["door_vs_bare_median"] = door.medianUs / bare.medianUs;
}
BENCHMARK(BM_KeyLatency)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
