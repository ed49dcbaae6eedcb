// The command-line extras of the dalk program: --check, --help and --version.
#include "door/door_check.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "door/door_check_fs.h"
#include "door/door_journal.h"
#include "door/door_start.h"
#include "door/door_watch.h"
#include "door/line/line_hangup.h"
#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/line_choice.h"
#include "door/shell_access.h"
#include "platform/console.h"
#include "platform/console_open.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/line_device.h"
#include "platform/line_open.h"

namespace {

#ifndef DALK_VERSION
#error "DALK_VERSION is set by the build from the project's version"
#endif
constexpr const char* kVersion = DALK_VERSION;

constexpr const char* kUsage =
    "Usage: dalk CONFIG [/L | IRQ]\n"
    "       dalk --check CONFIG [/L | IRQ]\n"
    "       dalk --watch SOCKET|NODE-DIRECTORY\n"
    "       dalk --journal DIRECTORY [CALLER]\n"
    "       dalk --export DIRECTORY [--format txt|csv|json|html] [--output FILE] [--title NAME]\n"
    "       dalk --import DIRECTORY FILE [--dry-run]\n"
    "       dalk --verify DIRECTORY | --reindex DIRECTORY | --pack DIRECTORY\n"
    "       dalk --help | --version\n";

// Printed directly after kUsage, so its leading line end makes the blank line between the two.
// Facts repeated here in words, such as the exit code 2 of kUsageError, must change together with
// the code.
constexpr const char* kHelp =
    "\n"
    "Dalk is a BBS door that keeps a shared list of bulletin board systems.\n"
    "\n"
    "  CONFIG     the door configuration file: line 1 the BBS kind (GAP, PCB, SF, RBBS,\n"
    "             WC, TRIBBS, WWIV or DOOR32), line 2 the directory of the drop file,\n"
    "             lines 3 and 4 not used, line 5 the locked port speed or 0\n"
    "  /L         local logon: the door asks for a name and reads no drop file\n"
    "  IRQ        0 to 15: interrupt line of a non-standard port (no effect on Linux)\n"
    "  --check    print how the configuration and the drop file were read and which line\n"
    "             the door would use, and try as this user what the start needs (the\n"
    "             node directory, DALK.DBF, the line, the screens, DSZ.COM) without\n"
    "             touching the line; exit 0 when the door would start, else 1 with\n"
    "             each problem and its reason\n"
    "  --watch    show a running door's console on this terminal and type as its local\n"
    "             keyboard (Ctrl-] detaches; the door and the caller go on)\n"
    "  --journal  print the journal DALK.LOG of a node directory, oldest first (control\n"
    "             bytes as \\xNN); with CALLER only the changes that caller made\n"
    "  --export   write a node's list to standard output or FILE: txt (DALK.TXT's layout,\n"
    "             the default), csv or json (UTF-8) or html (one web page with a search box;\n"
    "             --title or DALK_BBS_NAME names the board)\n"
    "  --import   add the boards of a csv, json or DALK.TXT file to a node's list, skipping\n"
    "             those already on it (same name and phone); each refused board is named\n"
    "             with its line; exit 1 when any was refused; --dry-run changes nothing\n"
    "  --verify   check DALK.DBF and its three indexes; print each fault, exit 1 if any\n"
    "  --reindex  rebuild NAME.NDX, PHONE.NDX and FIDO.NDX\n"
    "  --pack     remove the records marked deleted and rebuild the indexes\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "Menu keys: 1/L list as text, 2/B browse the numbered list, 3/W download the list,\n"
    "4/V about, F find a board (by name, phone number or FidoNet address), and for\n"
    "visiting sysops 5/A add, 6/E edit, 7/D delete; 8/Q quit, 9/G log off.\n"
    "\n"
    "Environment:\n"
    "  DALK_COM<n>   the line of port n of the drop file (default /dev/ttyS<n-1>): a device\n"
    "                path, stdio or fd:N\n"
    "  DALK_LINE     the caller's line for every session but a local logon, whatever the\n"
    "                drop file says: stdio, fd:N, tcp:HOST:PORT or a device path, each\n"
    "                optionally followed by ,telnet\n"
    "  DALK_TELNET   1: the line carries telnet commands; 0: a DOOR32.SYS telnet handle\n"
    "                (comm type 2) does not either\n"
    "  DALK_CHARSET  the caller's character set: auto (the terminal is asked), cp437 or utf8\n"
    "  DALK_CONSOLE  the terminal to use as the sysop's console\n"
    "  DALK_CONSOLE_SOCKET  the socket that --watch attaches to (default dalk-CONFIG-PID.sock\n"
    "                in the working directory; a door without a terminal always listens,\n"
    "                one with a terminal only when this is set); off: no socket\n"
    "  DALK_SHELL    1: the sysop's Alt-D may drop to the shell (off by default)\n"
    "  DALK_HTML     a web page of the list, rewritten after every add, edit and delete\n"
    "  DALK_BBS_NAME the board's name on that page\n"
    "\n"
    "Exit codes: 0 for every end the door decides, start-up failures included; 2 for an\n"
    "unknown option; 255 after Ctrl-C; 2, 3, 5, 100 or 101 after a failed read or write of\n"
    "the door's own files.\n";

constexpr int kUsageError = 2;

// The text in double quotes, with control and non-ASCII bytes written as \xNN.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The cast to unsigned matters where char is signed: byte 0x82 would otherwise be a
        // negative number, and %02X would print it as FFFFFF82.
        const auto b = static_cast<uint8_t>(c);
        // The quote and the backslash are escaped too, so the closing quote is unmistakable and a
        // backslash in the output always starts an escape: a\b comes out as "a\x5Cb".
        if (b < 32 || b >= 127 || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// Pads the name to 16 columns so that the values line up; a longer name would push its value to
// the right.
void Row(const char* name, const std::string& value) {
    std::printf("  %-16s %s\n", name, value.c_str());
}

// The port, its speeds and the device the door would open for it.
void PrintLine(bool local, const DoorSession& session, const SessionStart& start) {
    std::printf("Line\n");
    // A caller rate of 0 is reported as no port, just as a local logon is, but only a local logon
    // also skips the rows below. A drop file session at rate 0 still shows its line, hang-up and
    // telnet settings.
    if (local || session.baudRate == 0) {
        Row("port", "none: a local session, the caller is at the console");
    } else {
        std::string speeds = std::to_string(session.baudRate) + " bit/s";
        // A locked rate of 0 means the port is not locked. For port 2 locked at 38400 with a
        // caller at 14400 the row reads COM2, caller at 14400 bit/s, port locked at 38400 bit/s.
        if (session.lockedRate != 0) {
            speeds += ", port locked at " + std::to_string(session.lockedRate) + " bit/s";
        }
        Row("port", "COM" + std::to_string(session.comPort) + ", caller at " + speeds);
    }
    if (!local) {
        Row("opened as", DoorLineDescription(session));
        Row("hang-up", LineHangUpDescription(DoorSessionLine(session)));
        Row("telnet", DoorTelnetDescription(session));
    }
    for (const std::string& change : start.changes) Row("changed", change);
}

// What the door would start with, in the terms a sysop sets up on Linux: the files found,
// the caller, the caller's time and the line.
void PrintReport(char** argv, const DoorSession& session, const SessionStart& start) {
    // An empty BBS kind is the sign of a local logon; DoorCheck and DoorStart set
    // session.localLogon by the same test. The flag in session is not used here because DoorCheck
    // fills it only after this report.
    const bool local = start.bbsKind.empty();
    std::printf("Configuration %s\n", Quoted(argv[1]).c_str());
    if (local) {
        Row("local logon", "no drop file is read; the name is asked at the console");
    } else {
        const BbsKind* kind = DoorFindBbsKind(start.bbsKind);
        Row("BBS kind", start.bbsKind + ", drop file " + (kind != nullptr ? kind->dropFile : "?"));
        for (const std::string& file : start.filesRead) Row("found", Quoted(file));
    }
    std::printf("Caller\n");
    Row("name", local ? "(asked at the console)" : Quoted(session.callerName));
    Row("security level", std::to_string(session.securityLevel));
    Row("terminal", std::string(session.ansiGraphics ? "ANSI colour" : "plain text") +
                        " (the door asks the terminal when it starts)");
    std::printf("Time\n");
    Row("minutes left", std::to_string(session.minutesAllowed));
    PrintLine(local, session, start);
    std::printf("Settings\n");
    for (const std::string& line : DoorSettingsReport()) std::printf("  %s\n", line.c_str());
    // Only a note: nothing is added to the problems, so the exit code can still be 0 for a caller
    // with 0 minutes left.
    if (!local && session.minutesAllowed <= 0) {
        std::printf("Note: the caller has no minutes left; the door would end at once\n");
    }
}

// The caller's line, looked at as this user without opening it.
void CheckLine(const DoorSession& session, CheckProblems& found) {
    // Relies on DoorCheck having set localLogon first; a local logon has no caller's line to test.
    if (session.localLogon) return;
    const LineSetting line = DoorSessionLine(session);
    if (line.kind == LineSettingKind::None) return;
    if (const std::string why = LineOpenProblem(line); !why.empty()) {
        found.problems.push_back("the caller's line " + DoorLineDescription(session) +
                                 " cannot be opened: " + why);
    }
}

// The node directory (the working directory): the table, its indexes, DALK.TXT and the
// journal are created and replaced there.
void CheckNodeDirectory(CheckProblems& found) {
    const std::string here = FilesCurrentDirectory();
    std::printf("Node directory %s\n", Quoted(here).c_str());
    if (const std::string why = FileAccessProblem(".", FileNeed::kCreateIn); !why.empty()) {
        found.problems.push_back("the node directory " + Quoted(here) + " is not writable: " + why);
    }
}

// True for an argument that looks like an option of this program: two dashes.
bool IsLongOption(std::string_view word) {
    // The length is tested first, so an empty word or a single dash is not indexed past its end.
    // The bare word -- counts as an option; -h and /L do not.
    return word.size() >= 2 && word[0] == '-' && word[1] == '-';
}

}  // namespace

// Works on its own DoorSession rather than gSession, and shares DoorReadSession with DoorStart so
// that both read the configuration by the same steps. Findings gather in found, in the order line,
// node directory, then more, and are printed together at the end. Once the session has been read,
// whether found is empty decides between 0 and 1.
int DoorCheck(int argc, char** argv, DoorCheckMore more) {
    DoorSession session;
    SessionStart start;
    // Must be set before DoorReadSession, as it is what keeps a local logon from asking for a name
    // during a check.
    start.askName = false;
    if (SessionStatus s = DoorReadSession(argc, argv, session, start); !s.ok()) {
        std::printf("The door would not start: %s\n", s.failure.c_str());
        std::fflush(stdout);
        return 1;
    }
    PrintReport(argv, session, start);
    // Does not get found: a shared file system brings a warning but does not change the verdict.
    DoorCheckFileSystem();
    // Has to come before CheckLine, which could otherwise test a line that a local logon does not
    // use.
    session.localLogon = start.bbsKind.empty();
    CheckProblems found;
    CheckLine(session, found);
    // Called without found as well, so nothing it sees can change the exit code.
    DoorCheckShell(session, ConsoleWouldBeOwnStdio(session.settings.console));
    CheckNodeDirectory(found);
    if (more != nullptr) more(found);
    for (const std::string& problem : found.problems) {
        std::printf("Problem: %s\n", problem.c_str());
    }
    if (found.problems.empty()) {
        std::printf("The door would start.\n");
    } else {
        std::printf("The door would not start: %zu problem%s above.\n", found.problems.size(),
                    found.problems.size() == 1 ? "" : "s");
    }
    std::fflush(stdout);
    return found.problems.empty() ? 0 : 1;
}

// All words are looked at before the first one is acted on, so dalk --check CONFIG --hlp stops
// with exit code 2 and no check is run. Only argv[1] selects a command: dalk CONFIG --check passes
// the scan and comes back as -1, like a command line without options.
int DoorCommandLineExtras(int argc, char** argv, DoorCheckMore more) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // Long options not named here, --export among them, end with exit code 2, so code that
        // handles such an option must take it before calling this function. A new option for this
        // function needs an entry here and a branch below. The scan covers arguments too, so a
        // directory or caller name starting with two dashes is refused.
        if (IsLongOption(word) && word != "--help" && word != "--version" && word != "--check" &&
            word != "--watch" && word != "--journal") {
            std::fprintf(stderr, "dalk: unknown option '%s'\n%sRun 'dalk --help' for more.\n",
                         argv[i], kUsage);
            return kUsageError;
        }
    }
    if (argc < 2) return -1;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("dalk %s\n", kVersion);
        return 0;
    }
    // Moves argv on by one so that the option takes the place of the program name: dalk --check
    // CONFIG /L has argc 4 here and 3 in DoorCheck, with CONFIG at argv[1] and /L at argv[2].
    if (first == "--check") return DoorCheck(argc - 1, argv + 1, more);
    if (first == "--watch") return DoorWatch(argc - 1, argv + 1);
    if (first == "--journal") return DoorJournal(argc - 1, argv + 1);
    return -1;
}
