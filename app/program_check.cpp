// The program's own files, for --check.
#include "app/program_check.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/access_rules.h"
#include "app/bbs_table.h"
#include "app/download_list.h"
#include "app/menu_screen.h"
#include "platform/file_access.h"
#include "platform/files.h"

namespace {

// CheckProgramFiles checks these in this order, and a missing one counts as a problem; a new
// screen file has to be listed here to be checked.
constexpr const char* kScreens[] = {kMenuScreenAnsi, kMenuScreenPlain, kDownloadScreenAnsi,
                                    kDownloadScreenPlain};
// The lrzsz sender the DSZ.COM adapter runs.
constexpr const char* kLrzszSender = "sz";

std::string LevelText(uint16_t level) {
    // The marker for "no caller has the level" is itself a number, so it is turned into a word
    // before it could be printed as a level.
    return level == kNoVisitingSysop ? "none" : std::to_string(level);
}

void Row(const char* name, const std::string& value) {
    // Pads the name to 16 characters so that the values line up; a longer name is printed whole
    // and pushes its value right.
    std::printf("  %-16s %s\n", name, value.c_str());
}

// Prints the rules and their notes for the reader but adds no problem to the check's result.
void CheckAccess() {
    const AccessRules rules = ReadAccessRules();
    std::printf("Access (RURIDOZ.CFG): visiting-sysop level %s, moderator level %s%s\n",
                LevelText(rules.visitingSysopLevel).c_str(),
                LevelText(rules.moderatorLevel).c_str(),
                rules.localSysopModerates ? ", the sysop at a local logon moderates" : "");
    for (const std::string& note : rules.notes) std::printf("Note: %s\n", note.c_str());
}

// A file of the table: readable and writable when it is there; created at the first start
// (in the node directory, checked by the door) when it is not.
void CheckTableFile(const char* name, CheckProblems& found) {
    const std::string path = FilesResolve(name);
    // Absence is no problem here, unlike for a screen file, because ProgramBody creates a missing
    // table.
    if (!FilesAnyExists(path)) {
        Row(name, "not there yet: the door creates it");
        return;
    }
    if (const std::string why = FileAccessProblem(path, FileNeed::kReadWrite); !why.empty()) {
        Row(name, "cannot be read and written: " + why);
        found.problems.push_back(path + " cannot be read and written: " + why);
        return;
    }
    Row(name, "found, readable and writable");
}

void CheckScreen(const char* name, CheckProblems& found) {
    const std::string path = FilesResolve(name);
    // FileAccessProblem is asked only about a file that exists; a missing one gets its reason from
    // the text here. An empty why means the file can be read.
    std::string why = FilesAnyExists(path) ? FileAccessProblem(path, FileNeed::kRead)
                                           : "No such file or directory";
    if (why.empty()) {
        Row(name, "found");
        return;
    }
    Row(name, why);
    found.problems.push_back("the screen file " + std::string(name) + " cannot be read: " + why);
}

// The transfer program, as the download screen finds it, and the sender it needs.
void CheckTransfer(CheckProblems& found) {
    // Each step needs the one before: the program must be found, then be executable, and only then
    // is its content looked at. The first failure ends the check, so one cause gives one problem.
    const std::string program = FilesSearchProgram(kTransferProgram);
    if (program.empty()) {
        Row(kTransferProgram, "not in the node directory nor on PATH");
        found.problems.push_back(std::string(kTransferProgram) +
                                 " is not in the node directory nor on PATH: downloads cannot "
                                 "start (copy /usr/share/dalk/DSZ.COM, the lrzsz adapter)");
        return;
    }
    if (const std::string why = FileAccessProblem(program, FileNeed::kExecute); !why.empty()) {
        Row(kTransferProgram, "\"" + program + "\" cannot be run: " + why);
        found.problems.push_back(program + " cannot be run: " + why);
        return;
    }
    Row(kTransferProgram, "\"" + program + "\"");
    uint8_t start[2] = {};
    // A file starting with "#!" is a script and is taken to be the adapter, which needs sz. When
    // the two bytes cannot be read, script is false and the sender is not looked for.
    const bool script = FilesReadRecord(program, 0, 2, start) == FilesRecord::Ok &&
                        start[0] == '#' && start[1] == '!';
    if (!script) return;
    const std::string sender = FilesSearchProgram(kLrzszSender);
    if (sender.empty()) {
        Row("lrzsz", "not found: no sz on PATH");
        found.problems.push_back(
            "lrzsz is not installed (no sz on PATH): the DSZ.COM adapter cannot send");
        return;
    }
    Row("lrzsz", "\"" + sender + "\"");
}

}  // namespace

// Prints its report as it goes and collects in found what would hinder the door. An index file
// gets a row only when it exists, while the table gets one either way.
void CheckProgramFiles(CheckProblems& found) {
    CheckAccess();
    std::printf("Files\n");
    CheckTableFile(kBbsTableFile, found);
    for (const DbfIndexSpec& index : kBbsIndexSpecs) {
        const std::string file = BbsIndexFile(index);
        if (FilesAnyExists(FilesResolve(file))) CheckTableFile(file.c_str(), found);
    }
    for (const char* screen : kScreens) CheckScreen(screen, found);
    CheckTransfer(found);
}
