// What the caller's line costs on a real socket pair: the bytes and write calls of one
// coloured menu screen sent with gathered output, against the same screen written one byte
// per write; and the delay from a byte arriving to ComCharReady seeing it, against a bare
// poll() and recv() on the same socket. The menu file of the door to a caller whose terminal
// decodes UTF-8 against one of the PC character set (bytes and time per screen), and the
// translation alone per byte against a plain copy.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency.h"
#include "door/interact/file_display.h"
#include "door/interact/line_input.h"
#include "door/line/charset.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "door/session/line_choice.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/line_device.h"
#include "platform/line_open.h"
#include "platform/wait.h"

namespace {

using Steady = std::chrono::steady_clock;

void NoKeys() {}
int NoKeyboard() {
    return -1;
}
void NoScreen() {}

// The line's write, counted; or, for the baseline, split into one write per byte.
LineDevice gCounted;
int (*gDeviceWrite)(const uint8_t*, int) = nullptr;
int64_t gWriteCalls = 0;
int64_t gBytesWritten = 0;

int CountedWrite(const uint8_t* data, int length) {
    ++gWriteCalls;
    const int n = gDeviceWrite(data, length);
    if (n > 0) gBytesWritten += n;
    return n;
}
int BytePerWrite(const uint8_t* data, int length) {
    int sent = 0;
    while (sent < length) {
        const int n = CountedWrite(data + sent, 1);
        if (n < 0) return sent > 0 ? sent : -1;
        if (n == 0) break;
        ++sent;
    }
    return sent;
}

struct Session {
    int door = -1;
    int caller = -1;
    std::atomic<bool> stop{false};
    std::thread drain;
};

// A remote session on a fresh socket pair opened as "fd:N"; the caller's end is drained.
void Start(Session& s, bool drainCaller) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
    s.door = pair[0];
    s.caller = pair[1];
    gConsole = ConsoleDevice{NoKeys, NoKeyboard, NoScreen, NoScreen, NoScreen, NoScreen};
    gSession = DoorSession{};
    gSession.baudRate = 38400;
    gSession.comPort = 1;
    gSession.ansiGraphics = true;
    ConsoleSetWindow(1, 1, kScreenColumns, 23);
    gLineOpen = LineOpenSetting;
    ComOpen(1, LineSettingParse("fd:" + std::to_string(s.door)), 0);
    if (!gPort.portOpen) std::abort();
    if (drainCaller) {
        s.drain = std::thread([&s] {
            char buffer[65536];
            pollfd p{s.caller, POLLIN, 0};
            while (!s.stop.load()) {
                if (poll(&p, 1, 20) > 0 && read(s.caller, buffer, sizeof buffer) <= 0) return;
            }
        });
    }
}

void End(Session& s) {
    ComClose();
    s.stop.store(true);
    if (s.drain.joinable()) s.drain.join();
    close(s.caller);
    close(s.door);
}

// A main menu as the door draws one: a title, nine coloured choices with their keys, a
// frame of box characters and the prompt.
void DrawMenu() {
    DoorClearScreen();
    DoorSetColor(15, 1);
    DoorWriteLn(
        "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
        "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb");
    DoorWriteLn("\xba   Dalk - the BBS list of this board  \xba");
    DoorWriteLn(
        "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
        "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc");
    static const char* kChoices[] = {
        "List the BBSes as a text file",
        "Browse the list on screen",
        "Download the list",
        "About this door",
        "Add your BBS",
        "Edit your BBS",
        "Delete your BBS",
        "Quit to the BBS",
        "Goodbye (hang up)",
    };
    for (int i = 0; i < 9; ++i) {
        DoorGotoXY(10, static_cast<int16_t>(6 + i * 2));
        DoorSetColor(14, 0);
        DoorWrite("[" + std::to_string(i + 1) + "] or [" + std::string(1, "LBWVAEDQG"[i]) + "] ");
        DoorSetColor(11, 0);
        DoorWriteLn(kChoices[i]);
    }
    DoorSetColor(15, 0);
    DoorWrite("          [57 left]:=->");
    ComFlush();
}

// The bytes and write calls a screen cost, counted over the benchmark's screens.
void ReportPerScreen(benchmark::State& state, int64_t screens) {
    state.counters["bytes_per_screen"] =
        static_cast<double>(gBytesWritten) / static_cast<double>(screens);
    state.counters["writes_per_screen"] =
        static_cast<double>(gWriteCalls) / static_cast<double>(screens);
    state.SetBytesProcessed(gBytesWritten);
}

void MenuScreens(benchmark::State& state, bool gathered) {
    Session s;
    Start(s, true);
    gCounted = *gLineDevice;
    gDeviceWrite = gCounted.write;
    gCounted.write = gathered ? CountedWrite : BytePerWrite;
    gLineDevice = &gCounted;
    gWriteCalls = 0;
    gBytesWritten = 0;
    int64_t screens = 0;
    for (auto _ : state) {
        DrawMenu();
        ++screens;
    }
    ReportPerScreen(state, screens);
    End(s);
}

void BM_MenuScreenGathered(benchmark::State& state) {
    MenuScreens(state, true);
}
void BM_MenuScreenBytePerWrite(benchmark::State& state) {
    MenuScreens(state, false);
}
BENCHMARK(BM_MenuScreenBytePerWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuScreenGathered)->Unit(benchmark::kMicrosecond);

const char* const kMenuFile = DALK_SOURCE_DIR "/share/DALK.ANS";

// The menu file shown as the door shows it, to a caller in the given character set.
void MenuFileScreens(benchmark::State& state, LineCharset charset) {
    Session s;
    Start(s, true);
    CharsetUse(charset);
    gCounted = *gLineDevice;
    gDeviceWrite = gCounted.write;
    gCounted.write = CountedWrite;
    gLineDevice = &gCounted;
    gWriteCalls = 0;
    gBytesWritten = 0;
    int64_t screens = 0;
    for (auto _ : state) {
        DoorClearScreen();
        DoorShowFile(kMenuFile, false);
        ComFlush();
        ++screens;
    }
    ReportPerScreen(state, screens);
    End(s);
}

void BM_MenuFileToPcCaller(benchmark::State& state) {
    MenuFileScreens(state, LineCharset::kCp437);
}
void BM_MenuFileToUtf8Caller(benchmark::State& state) {
    MenuFileScreens(state, LineCharset::kUtf8);
}
BENCHMARK(BM_MenuFileToPcCaller)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuFileToUtf8Caller)->Unit(benchmark::kMicrosecond);

std::string MenuText() {
    std::ifstream in(kMenuFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().empty()) std::abort();
    return text.str();
}

// The translation of the menu's bytes to UTF-8, per input byte.
void BM_TranslateToUtf8(benchmark::State& state) {
    const std::string menu = MenuText();
    std::string out;
    for (auto _ : state) {
        out.clear();
        Cp437TextToUtf8(menu, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * menu.size()));
}
// Baseline: the same bytes copied as they are into the same kind of buffer.
void BM_CopyAsIs(benchmark::State& state) {
    const std::string menu = MenuText();
    std::string out;
    for (auto _ : state) {
        out.clear();
        out.append(menu);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * menu.size()));
}
BENCHMARK(BM_CopyAsIs);
BENCHMARK(BM_TranslateToUtf8);

void BM_ByteToCharReady(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    Latencies door{}, bare{};
    for (auto _ : state) {
        Session s;
        Start(s, false);
        door = MeasureLatency(s.caller, samples, 1, [] {
            while (!ComCharReady()) ComWaitLine(kWaitForever);
            benchmark::DoNotOptimize(ComReadChar());
        });
        const int fd = s.door;
        bare = MeasureLatency(s.caller, samples, 1, [fd] {
            pollfd p{fd, POLLIN, 0};
            while (poll(&p, 1, -1) == 0) {
            }
            char b = 0;
            benchmark::DoNotOptimize(recv(fd, &b, 1, 0));
        });
        End(s);
    }
    state.counters["door_median_us"] = door.medianUs;
    state.counters["door_p99_us"] = door.p99Us;
    state.counters["bare_median_us"] = bare.medianUs;
    state.counters["bare_p99_us"] = bare.p99Us;
    state.counters["median_ratio"] = door.medianUs / bare.medianUs;
}
BENCHMARK(BM_ByteToCharReady)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
