// The local screen's costs: LocalAnsiWrite throughput on plain text and on colour-heavy
// ANSI art against a plain memcpy of the same bytes, and how many cells the renderer
// rewrites for typical screen changes (its diff, timed, with the cells as a counter).
// Then the writes and bytes the sysop's terminal gets per drawing, from the console's
// renderer against a replay of its former ncursesw drawing and against the bytes of the
// changed cells' glyphs. Ratios to the baselines of the same run are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console_old_renderer.h"
#include "door/screen/local_ansi.h"
#include "platform/console.h"
#include "platform/console_diff.h"
#include "platform/console_render.h"
#include "platform/cp437.h"
#include "platform/linux/console_tty.h"
#include "platform/share_cells.h"

namespace {

// 100 screens of 80-column text lines.
std::string PlainText() {
    std::string out;
    for (int line = 0; line < 2300; ++line) {
        std::string row = "Board " + std::to_string(line) + ": The Dalk BBS list, node ";
        row.resize(78, '.');
        out += row + "\r\n";
    }
    return out;
}

// Every character in its own colour, with block glyphs and cursor moves, as ANSI screens
// drawn with a paint program look.
std::string ColourArt() {
    static const char* const kColours[] = {"\x1b[0;1;33;44m", "\x1b[0;36;40m", "\x1b[1;31m",
                                           "\x1b[0;5;32;41m"};
    static const char kGlyphs[] = "\xDB\xB0\xB1\xB2\xDC\xDF\xCD\xBA";
    std::string out;
    for (int screen = 0; screen < 20; ++screen) {
        out += "\x1b[2J\x1b[H";
        for (int y = 1; y <= 23; ++y) {
            out += "\x1b[" + std::to_string(y) + ";1H";
            for (int x = 0; x < 79; ++x) {
                out += kColours[(x + y) % 4];
                out.push_back(kGlyphs[(x * 3 + y) % 8]);
            }
        }
    }
    return out;
}

const std::string& Text(int which) {
    static const std::string plain = PlainText();
    static const std::string art = ColourArt();
    return which == 0 ? plain : art;
}

const char* Name(int which) {
    return which == 0 ? "plain" : "colour_art";
}

void SetUpScreen() {
    ConsoleReset();
    LocalAnsiReset();
    ConsoleSetWindow(1, 1, 80, 23);
}

// The door's writes are at most 255 bytes; both sides take the text in such pieces.
void BM_Memcpy(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 255) {
            std::memcpy(buffer.data() + at, text.data() + at,
                        std::min<size_t>(255, text.size() - at));
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(Name(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);

void BM_LocalAnsiWrite(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    SetUpScreen();
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 255) {
            LocalAnsiWrite(std::string_view(text).substr(at, 255));
        }
        benchmark::DoNotOptimize(gScreen.cells);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(Name(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LocalAnsiWrite)->Arg(0)->Arg(1);

// Screens of the door: a page of the list, the main menu, and the prompt.
void ListPage() {
    LocalAnsiWrite(
        "\x1b[2J\x1b[0;1;37;44m Name                           Phone          Fido  \x1b[0m\r\n");
    for (int i = 0; i < 20; ++i) {
        LocalAnsiWrite("\x1b[1;33m" + std::string("The Board Number ") + std::to_string(i) +
                       "             \x1b[0;36m+1 555 0100     \x1b[0;32m2:280/" +
                       std::to_string(100 + i) + "\r\n");
    }
}

void Menu() {
    LocalAnsiWrite("\x1b[2J\x1b[0;1;34m\xC9" + std::string(60, '\xCD') + "\xBB\r\n");
    LocalAnsiWrite(
        "\xBA\x1b[0;1;33;44m   DALK - the list of Bulletin Board Systems   \x1b[0;1;34m\xBA\r\n");
    const char* const kItems[] = {"[L] List the boards",   "[T] Read the list as text",
                                  "[D] Download the list", "[A] Add your board",
                                  "[E] Edit your board",   "[X] Delete your board",
                                  "[Q] Quit to the BBS"};
    for (const char* item : kItems) {
        LocalAnsiWrite(std::string("\x1b[0;1;36m   ") + item + "\x1b[0m\r\n");
    }
    LocalAnsiWrite("\r\n\x1b[1;37mYour choice (58 minutes left): ");
}

struct Change {
    const char* name;
    void (*before)();
    void (*change)();
};

const Change kChanges[] = {
    {"menu_over_list", ListPage, Menu},
    {"menu_over_itself", Menu, Menu},
    {"one_line_typed", Menu, [] { LocalAnsiWrite("Edit my board, please"); }},
    {"full_screen_scroll", ListPage, [] { LocalAnsiWrite("\x1b[23;1H\r\n"); }},
};

void BM_RendererDiff(benchmark::State& state) {
    const Change& c = kChanges[state.range(0)];
    SetUpScreen();
    c.before();
    uint8_t drawn[kScreenBytes];
    std::memcpy(drawn, gScreen.cells, kScreenBytes);
    c.change();
    std::vector<CellRun> runs;
    for (auto _ : state) {
        ConsoleDiff(drawn, gScreen.cells, kScreenRows, kScreenColumns, runs);
        benchmark::DoNotOptimize(runs.data());
    }
    state.counters["cells_rewritten"] = ConsoleDiffCells(runs);
    state.counters["of_cells"] = kScreenRows * kScreenColumns;
    state.counters["runs"] = static_cast<double>(runs.size());
    state.SetLabel(c.name);
}
BENCHMARK(BM_RendererDiff)->DenseRange(0, 3);

// The status rows as the door draws them, in black on light grey.
void StatusRows(int minutesLeft) {
    ConsoleSetWindow(1, 24, 80, 25);
    ConsoleSetAttribute(0x70);
    ConsoleClearWindow();
    ConsoleGotoXY(2, 1);
    ConsoleWriteText(
        "Test Sysop                          Dalk v1.0                    Time On  :   1");
    ConsoleGotoXY(2, 2);
    ConsoleWriteText("Security Level: 10             [HOME] For Help    (LOCAL)    Time Left : " +
                     std::to_string(minutesLeft));
    ConsoleSetWindow(1, 1, 80, 23);
    ConsoleSetAttribute(0x07);
}

// Drawings of the sysop's terminal: a full redraw (a resize, the return from the shell),
// and the changes of kChanges with the status rows below.
struct Drawing {
    const char* name;
    void (*before)();
    void (*change)();
    bool full;
};
const Drawing kDrawings[] = {
    {"full_redraw", [] { ListPage(), StatusRows(59); }, [] {}, true},
    {"menu_over_list", [] { ListPage(), StatusRows(59); }, Menu, false},
    {"one_line_typed", [] { Menu(), StatusRows(59); },
     [] { LocalAnsiWrite("Edit my board, please"); }, false},
    {"status_minute", [] { Menu(), StatusRows(59); }, [] { StatusRows(58); }, false},
    {"full_screen_scroll", [] { ListPage(), StatusRows(59); },
     [] { LocalAnsiWrite("\x1b[23;1H\r\n"); }, false},
};

// The fewest bytes a drawing can take: the UTF-8 glyphs of the cells that changed.
int64_t GlyphBytes(const uint8_t* drawn, bool full) {
    int64_t bytes = 0;
    for (int i = 0; i < kScreenBytes; i += 2) {
        if (!full && ConsoleCellsLookAlike(drawn + i, gScreen.cells + i)) continue;
        std::string glyph;
        Cp437AppendUtf8(glyph, gScreen.cells[i]);
        bytes += static_cast<int64_t>(glyph.size());
    }
    return bytes;
}

struct Sink {
    int packets[2] = {-1, -1};  // a packet socket keeps every write apart
    int master = -1, slave = -1;
    bool Open() {
        if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, packets) != 0) return false;
        int size = 4 << 20;
        setsockopt(packets[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        SetSize(25);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        return slave >= 0;
    }
    void SetSize(unsigned short rows) const {
        winsize w{rows, 80, 0, 0};
        ioctl(master, TIOCSWINSZ, &w);
    }
    // The writes and bytes received since the last call.
    std::pair<int64_t, int64_t> Take() const {
        int64_t writes = 0, bytes = 0;
        static char buffer[1 << 20];
        for (ssize_t n; (n = recv(packets[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            ++writes;
            bytes += n;
        }
        return {writes, bytes};
    }
    void Close() {
        for (const int fd : {packets[0], packets[1], master, slave}) {
            if (fd >= 0) close(fd);
        }
    }
};

void Report(benchmark::State& state, const Drawing& d, std::pair<int64_t, int64_t> cost,
            int64_t glyphBytes) {
    state.counters["writes"] = static_cast<double>(cost.first);
    state.counters["bytes"] = static_cast<double>(cost.second);
    state.counters["glyph_bytes"] = static_cast<double>(glyphBytes);
    state.SetLabel(d.name);
}

// The former drawing: ncursesw on the packet socket.
void BM_TerminalDrawingOld(benchmark::State& state) {
    const Drawing& d = kDrawings[state.range(0)];
    Sink sink;
    if (!sink.Open() || !OldRendererOpen(dup(sink.packets[0]), dup(sink.slave))) {
        state.SkipWithError("no terminal");
        return;
    }
    std::pair<int64_t, int64_t> cost;
    int64_t glyphs = 0;
    for (auto _ : state) {
        SetUpScreen();
        d.before();
        OldRendererPresent(gScreen.cells, true);
        uint8_t drawn[kScreenBytes];
        std::memcpy(drawn, gScreen.cells, kScreenBytes);
        (void)sink.Take();
        d.change();
        OldRendererPresent(gScreen.cells, d.full);
        cost = sink.Take();
        glyphs = GlyphBytes(drawn, d.full);
    }
    OldRendererClose();
    sink.Close();
    Report(state, d, cost, glyphs);
}
BENCHMARK(BM_TerminalDrawingOld)->DenseRange(0, 4)->Iterations(20);

// The console's own renderer through the terminal device, the output on the packet socket.
void BM_TerminalDrawing(benchmark::State& state) {
    const Drawing& d = kDrawings[state.range(0)];
    Sink sink;
    setenv("TERM", "xterm-256color", 1);
    if (!sink.Open() || !ConsoleTtyOpen(sink.slave, sink.packets[0])) {
        state.SkipWithError("no terminal");
        return;
    }
    std::pair<int64_t, int64_t> cost;
    int64_t glyphs = 0;
    for (auto _ : state) {
        SetUpScreen();
        d.before();
        gConsole.present();
        if (d.full) {  // a resize there and back: the next drawing is a full one
            sink.SetSize(24);
            gConsole.present();
            sink.SetSize(25);
        }
        uint8_t drawn[kScreenBytes];
        std::memcpy(drawn, gScreen.cells, kScreenBytes);
        (void)sink.Take();
        d.change();
        gConsole.present();
        cost = sink.Take();
        glyphs = GlyphBytes(drawn, d.full);
    }
    ConsoleTtyRelease();
    sink.Close();
    Report(state, d, cost, glyphs);
}
BENCHMARK(BM_TerminalDrawing)->DenseRange(0, 4)->Iterations(20);

// What the console share sends a watcher per drawing: the renderer's terminal bytes, as the
// door once sent them, against the changed cells it sends now (the watcher renders them).
void BM_ShareDrawing(benchmark::State& state) {
    const Drawing& d = kDrawings[state.range(0)];
    const ConsoleTermCaps caps = ConsoleAnsiCaps(true, 16);
    int64_t frameBytes = 0, cellsBytes = 0;
    for (auto _ : state) {
        SetUpScreen();
        d.before();
        ConsoleRenderState render;
        ConsoleRenderInvalidate(render);
        ShareSent sent;
        std::string out;
        ConsoleRender(caps, gScreen, 25, 80, false, render, out);
        (void)ShareCellsPayload(gScreen, sent, out);
        if (d.full) {
            ConsoleRenderInvalidate(render);
            sent.known = false;
        }
        d.change();
        out.clear();
        ConsoleRender(caps, gScreen, 25, 80, false, render, out);
        frameBytes = static_cast<int64_t>(out.size());
        (void)ShareCellsPayload(gScreen, sent, out);
        cellsBytes = static_cast<int64_t>(out.size());
    }
    state.counters["frame_bytes"] = static_cast<double>(frameBytes);
    state.counters["cells_bytes"] = static_cast<double>(cellsBytes);
    state.SetLabel(d.name);
}
BENCHMARK(BM_ShareDrawing)->DenseRange(0, 4)->Iterations(20);

// Keeps every run's throughput for the ratios printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
            if (r.counters.count("writes") != 0) {
                drawings_[r.benchmark_name()] = {r.counters.at("writes").value,
                                                 r.counters.at("bytes").value,
                                                 r.counters.at("glyph_bytes").value};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const char* arg : {"0", "1"}) {
            const auto base = rates_.find(std::string("BM_Memcpy/") + arg);
            const auto ansi = rates_.find(std::string("BM_LocalAnsiWrite/") + arg);
            if (base == rates_.end() || ansi == rates_.end()) continue;
            std::printf(
                "LocalAnsiWrite %-10s %8.1f MB/s, memcpy %8.1f MB/s: %.4f of memcpy (memcpy %.0fx "
                "faster)\n",
                Name(arg[0] - '0'), ansi->second / 1e6, base->second / 1e6,
                ansi->second / base->second, base->second / ansi->second);
        }
        for (size_t i = 0; i < std::size(kDrawings); ++i) {
            const std::string arg = "/" + std::to_string(i) + "/iterations:20";
            const auto old = drawings_.find("BM_TerminalDrawingOld" + arg);
            const auto now = drawings_.find("BM_TerminalDrawing" + arg);
            if (old == drawings_.end() || now == drawings_.end()) continue;
            const Cost& o = old->second;
            const Cost& n = now->second;
            std::printf(
                "drawing %-18s writes %3.0f -> %3.0f (%.3f of before), bytes %6.0f -> %6.0f "
                "(%.3f of before), %.2fx the changed glyphs' %5.0f bytes (before %.2fx)\n",
                kDrawings[i].name, o.writes, n.writes, n.writes / o.writes, o.bytes, n.bytes,
                n.bytes / o.bytes, n.bytes / n.glyphs, n.glyphs, o.bytes / o.glyphs);
        }
    }

  private:
    struct Cost {
        double writes, bytes, glyphs;
    };
    std::map<std::string, double> rates_;
    std::map<std::string, Cost> drawings_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
