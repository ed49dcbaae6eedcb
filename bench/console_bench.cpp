// The local screen's costs: LocalAnsiWrite throughput on plain text and on colour-heavy
// ANSI art against a plain memcpy of the same bytes, and how many cells the renderer
// rewrites for typical screen changes (its diff, timed, with the cells as a counter).
// Ratios to the baselines of the same run are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door/screen/local_ansi.h"
#include "platform/console.h"
#include "platform/console_diff.h"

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

// Keeps every run's throughput for the ratios printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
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
    }

  private:
    std::map<std::string, double> rates_;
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
