// The journal of a node's changes, printed.
#include "door/door_journal.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/journal_line.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace {

constexpr const char* kJournalName = "DALK.LOG";
// Far beyond the longest line the door writes (sixteen quoted fields of at most 35
// characters, each byte at most four in its escaped UTF-8 form).
constexpr size_t kMaxLineBytes = 64 * 1024;

// An unreadable line is counted even when a caller is given and the line is not shown, so the
// count covers the whole file either way. Empty lines are neither printed nor counted.
void PrintLine(JournalPrinter& printer, std::string_view line) {
    if (line.empty()) return;
    std::string time;
    std::vector<JournalField> fields;
    const bool readable = JournalParseLine(line, time, fields);
    if (!readable) ++printer.unreadable;
    if (!printer.caller.empty()) {
        if (!readable) return;
        const std::string* who = JournalFind(fields, "caller");
        if (who == nullptr || !TextSameLetters(*who, printer.caller)) return;
    }
    printer.out += JournalShownLine(line);
    printer.out.push_back('\n');
}

}  // namespace

std::string JournalShownLine(std::string_view line) {
    return Utf8Shown(line);
}

namespace {

// Ends the line gathered so far: printed, or counted when it was too long to be one of ours.
void EndLine(JournalPrinter& printer) {
    if (printer.overlong) {
        ++printer.unreadable;
    } else {
        PrintLine(printer, printer.line);
    }
    printer.line.clear();
    printer.overlong = false;
}

}  // namespace

void JournalPrinterTake(JournalPrinter& printer, std::string_view piece) {
    // A line may span pieces. With ab held over, a piece of c, a line end and d completes and
    // prints abc, then leaves d in printer.line for the next call.
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        // Tested before appending, so printer.line never grows past 65536 bytes: with 65000 held,
        // a part of 600 drops the text and marks the line. The mark stays until EndLine and keeps
        // the rest of that line out.
        if (!printer.overlong && printer.line.size() + part.size() > kMaxLineBytes) {
            printer.overlong = true;
            printer.line.clear();
        }
        if (!printer.overlong) printer.line.append(part);
        if (end == std::string_view::npos) return;
        EndLine(printer);
        piece.remove_prefix(end + 1);
    }
}

void JournalPrinterEnd(JournalPrinter& printer) {
    // After a final line end the gathered line is empty and PrintLine ignores it, so no extra line
    // appears.
    EndLine(printer);
}

std::string DoorJournalLines(std::string_view journal, std::string_view caller,
                             size_t* unreadable) {
    JournalPrinter printer;
    printer.caller = std::string(caller);
    JournalPrinterTake(printer, journal);
    JournalPrinterEnd(printer);
    if (unreadable != nullptr) *unreadable = printer.unreadable;
    return printer.out;
}

int DoorJournal(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("Usage: dalk --journal DIRECTORY [CALLER]\n", stderr);
        return 2;
    }
    const std::string path = FilesResolve(std::string(argv[1]) + "/" + kJournalName);
    JournalPrinter printer;
    if (argc == 3) printer.caller = argv[2];
    std::string why;
    const bool read = FilesReadPieces(
        path,
        [&printer](std::string_view piece) {
            JournalPrinterTake(printer, piece);
            // Written and cleared after each piece; without the clear the text would be printed
            // again with the next piece and memory would grow with the file.
            std::fwrite(printer.out.data(), 1, printer.out.size(), stdout);
            printer.out.clear();
        },
        why);
    // After a failed read the held text may be only part of a line, so it is not ended or judged;
    // lines completed earlier are already written.
    if (read) JournalPrinterEnd(printer);
    std::fwrite(printer.out.data(), 1, printer.out.size(), stdout);
    std::fflush(stdout);
    // Only a failed read makes the exit code 1; unreadable lines bring a message on standard error
    // and still return 0.
    if (printer.unreadable > 0) {
        std::fprintf(stderr,
                     "dalk --journal: %zu line%s of %s %s not journal lines the door wrote%s\n",
                     printer.unreadable, printer.unreadable == 1 ? "" : "s", path.c_str(),
                     printer.unreadable == 1 ? "is" : "are",
                     printer.caller.empty() ? " (shown with control bytes as \\xNN)" : "");
    }
    if (!read) {
        std::fprintf(stderr, "dalk --journal: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
