// The sysop's commands on a node's list.
#include "app/list_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/bbs_table.h"
#include "app/list_import.h"
#include "app/list_output.h"
#include "app/list_page.h"
#include "app/list_verify.h"
#include "door/session/door_session.h"
#include "door/session/list_settings.h"
#include "door/session/table_sync_setting.h"
#include "platform/command_io.h"
#include "platform/files.h"
#include "platform/text_reader.h"

namespace {

// Runs one command on a node's list from the command line and turns its outcome into an exit code:
// 0 for success, 1 for a failure, 2 for a wrong command line. ListCommand picks out the command
// word, fills gSession from the settings and hands over to the function for that command. The
// process changes into the node directory before a table is used, so relative paths from the
// command line must be resolved or opened before that step. Results go to standard output and
// errors to standard error, which keeps an exported list free of messages.
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: dalk --export DIRECTORY [--format txt|csv|json|html] [--output FILE]\n"
    "                               [--title NAME]\n"
    "       dalk --import DIRECTORY FILE [--dry-run]\n"
    "       dalk --verify DIRECTORY | --reindex DIRECTORY | --pack DIRECTORY\n";

int Usage(const char* why) {
    std::fprintf(stderr, "dalk: %s\n%s", why, kUsage);
    return kUsageError;
}

// Prints the table layer's errors of a failed action.
int TableFailed(const BbsTable& table, const char* command) {
    // A failure that left no error in the table still gets a line, so exit code 1 is not silent.
    if (table.dbf.errors.empty()) {
        std::fprintf(stderr, "dalk %s: the table could not be used\n", command);
    }
    for (const DbfError& e : table.dbf.errors) {
        std::fprintf(stderr, "dalk %s: dBase error %d: %s: %s\n", command, e.number,
                     e.message.c_str(), e.detail.c_str());
    }
    return 1;
}

// Moves the whole process, so every relative path used afterwards counts from the node directory.
bool Enter(const char* dir, const char* command) {
    const int error = FilesChangeDirectory(dir);
    if (error == 0) return true;
    std::fprintf(stderr, "dalk %s: %s: %s\n", command, dir, std::strerror(error));
    return false;
}

// The page of DALK_HTML after a change made by a command.
void RewritePage(const char* command) {
    // A failure here is only reported; the caller's exit code does not change, because the table
    // already holds the change.
    const std::string failure = ListRewritePage();
    if (!failure.empty()) {
        std::fprintf(stderr,
                     "dalk %s: the change was made, but the web page %s was not written: %s\n",
                     command, gSession.htmlPage.c_str(), failure.c_str());
    }
}

// An empty path stays empty, since Export reads that as standard output. With cwd "/home/a",
// "out.csv" becomes "/home/a/out.csv".
std::string Absolute(const std::string& path, const std::string& cwd) {
    if (path.empty() || path[0] == '/') return path;
    return cwd + "/" + path;
}

int Export(int argc, char** argv) {
    ListWriter writer;
    ListOutput out;
    std::string title = gSession.bbsName;
    // Options come in pairs from argv[3] on. With argc 4 the option at 3 has no partner (3 + 1 >=
    // 4) and is refused; a repeated option overrides the earlier one.
    for (int i = 3; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return Usage("an option without its value");
        if (option == "--format") {
            if (!ListParseFormat(argv[i + 1], writer.format)) return Usage("unknown format");
        } else if (option == "--output") {
            // Resolved before Enter, so the file lands relative to where the command was typed.
            out.path = Absolute(argv[i + 1], FilesCurrentDirectory());
        } else if (option == "--title") {
            title = argv[i + 1];
        } else {
            return Usage("unknown option of --export");
        }
    }
    writer.page = ListPageNow(title);
    if (!Enter(argv[2], "--export")) return 1;
    BbsTable table;
    switch (ListWriteTable(table, writer, out)) {
        case ListOutcome::kWritten: return 0;
        case ListOutcome::kTableFailed: return TableFailed(table, "--export");
        case ListOutcome::kWriteFailed: break;
    }
    std::fprintf(stderr, "dalk --export: %s: %s\n",
                 out.path.empty() ? "standard output" : out.path.c_str(), std::strerror(out.error));
    return 1;
}

int Import(int argc, char** argv) {
    if (argc < 4 || argc > 5) return Usage("--import needs a directory and a file");
    const bool dryRun = argc == 5 && std::string_view(argv[4]) == "--dry-run";
    if (argc == 5 && !dryRun) return Usage("unknown option of --import");
    TextReader file;
    // Opened before Enter for the same reason; the open file stays usable after the directory
    // changes.
    if (!TextReaderOpen(file, argv[3])) {
        std::fprintf(stderr, "dalk --import: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    ListReader reader;
    reader.file = &file;
    gSession.configFile = argv[2];
    gSession.callerName = CommandUserName();
    if (!Enter(argv[2], "--import")) return 1;
    BbsTable table;
    table.sync = gSession.tableSync;
    const ImportSummary sum = ListImport(table, reader, dryRun, [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
    });
    // A read error part way does not take back boards already added; it is reported here and makes
    // the exit code 1 below.
    if (file.failed) {
        std::fprintf(stderr, "dalk --import: %s: %s\n", argv[3], std::strerror(file.error));
    }
    std::printf("%s%lld added, %lld skipped, %lld refused.\n", dryRun ? "Dry run: " : "",
                static_cast<long long>(sum.added), static_cast<long long>(sum.skipped),
                static_cast<long long>(sum.refused));
    // Flushed before anything more goes to standard error, so the summary comes first when both
    // share a terminal.
    std::fflush(stdout);
    // The boards added are on the list, also when the table failed after them.
    if (!dryRun && sum.added > 0) RewritePage("--import");
    if (sum.tableFailed) return TableFailed(table, "--import");
    // Skipped boards do not count as failure: 5 added, 2 skipped, 0 refused gives 0, while a
    // single refusal gives 1.
    return sum.refused == 0 && !file.failed ? 0 : 1;
}

int Verify() {
    const std::vector<std::string> faults = VerifyList();
    for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
    if (faults.empty()) std::printf("The table and its three indexes are sound.\n");
    std::fflush(stdout);
    return faults.empty() ? 0 : 1;
}

int Upkeep(bool pack) {
    BbsTable table;
    table.sync = gSession.tableSync;
    const char* command = pack ? "--pack" : "--reindex";
    if (!OpenBbsTable(table, DbfAccess::Write)) return TableFailed(table, command);
    const int32_t before = RecordCount(table);
    // Reindexing passes over Pack, and a failed Pack keeps the rebuild from running.
    bool ok = !pack || Pack(table) == DbfStatus::Ok;
    ok = ok && RebuildIndexes(table) == DbfStatus::Ok;
    // Counted before the close and even after a failure, so a pack that got part of the way is
    // still noticed.
    const int32_t after = RecordCount(table);
    // The close stands left of && so that it runs even when ok is already false.
    ok = CloseBbsTable(table) == DbfStatus::Ok && ok;
    // A pack that removed records changed the list, also when the rebuild after it failed.
    if (pack && after != before) RewritePage(command);
    if (!ok) return TableFailed(table, command);
    if (pack) {
        // With 120 records before and 113 after, this prints 113 kept and 7 removed.
        std::printf("%d records kept, %d removed.\n", after, before - after);
    } else {
        std::printf("NAME.NDX, PHONE.NDX and FIDO.NDX rebuilt over %d records.\n", after);
    }
    return 0;
}

}  // namespace

int ListCommand(int argc, char** argv) {
    if (argc < 2) return -1;
    const std::string_view command = argv[1];
    // Tested before the argument count, so a foreign command line gets -1 rather than a usage
    // message.
    if (command != "--export" && command != "--import" && command != "--verify" &&
        command != "--reindex" && command != "--pack") {
        return -1;
    }
    if (argc < 3) return Usage("the node directory is missing");
    // Must precede the dispatch: Export takes its default title from gSession.
    DoorReadListSettings(gSession);
    // The commands change the list as the door does, with the syncs DALK_SYNC asks for.
    if (SessionStatus s = TableSyncFromEnvironment(gSession.tableSync); !s.ok()) {
        std::fprintf(stderr, "dalk %s: %s\n", argv[1], s.failure.c_str());
        return 1;
    }
    if (command == "--export") return Export(argc, argv);
    if (command == "--import") return Import(argc, argv);
    // Checked only now because --export and --import, handled above, take further arguments.
    if (argc != 3) return Usage("one directory only");
    if (!Enter(argv[2], argv[1])) return 1;
    if (command == "--verify") return Verify();
    return Upkeep(command == "--pack");
}
