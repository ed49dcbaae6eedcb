// Fuzzes the drop-file readers and the configuration reader. The first byte picks the
// format; the rest is written as that file (for PCBOARD.SYS also as USERS) in a temporary
// directory, and the reader runs on it. A start-up failure unwinds back here.
// DALK_FUZZ_FORMAT=n (0 to 8) passes over every input of another format, so that one run
// works on one format and its corpus still replays as it was found.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/drop_file_readers.h"
#include "door/session/session_state.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

struct FuzzExit {};

void ThrowExit(int) {
    throw FuzzExit{};
}
void Nothing() {}

struct Format {
    const char* file;
    SessionStatus (*read)(DropRead&);
};
const Format kFormats[] = {
    {"DOOR.SYS", ReadDoorSys},
    {"DORINFO1.DEF", ReadDorinfoDef},
    {"CALLINFO.BBS", ReadCallinfoBbs},
    {"SFDOORS.DAT", ReadSfdoorsDat},
    {"PCBOARD.SYS", ReadPcboardSys},
    {"CHAIN.TXT", ReadChainTxt},
    {"TRIBBS.SYS", ReadTribbsFile},
    {"DOOR32.SYS", ReadDoor32Sys},
    {"DALK.CFG", nullptr},
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

std::string gDirectory;

void RemoveDirectory() {
    rmdir(gDirectory.c_str());
}

// The scratch directory, made at the first input and removed at the end.
const std::string& Directory() {
    if (gDirectory.empty()) {
        char pattern[] = "/tmp/dalk-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) abort();
        gDirectory = pattern;
        std::atexit(RemoveDirectory);
    }
    return gDirectory;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
}

SessionStatus ReadConfig(const std::string& path, SessionStart& start) {
    std::string cfg = path;
    char* argv[] = {const_cast<char*>("dalk"), cfg.data(), nullptr};
    return DoorReadConfig(2, argv, gSession, start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* pinned = std::getenv("DALK_FUZZ_FORMAT");
    if (pinned != nullptr && std::strtoul(pinned, nullptr, 10) != data[0] % kFormatCount) return 0;
    const Format& format = kFormats[data[0] % kFormatCount];
    const std::string dir = Directory();
    const std::string path = dir + "/" + format.file;
    WriteFile(path, data + 1, size - 1);
    if (format.read == ReadPcboardSys) WriteFile(dir + "/USERS", data + 1, size - 1);

    gSession = DoorSession{};
    ConsoleReset();
    ConsoleClearAfterEndNotes();
    ProcessReset();
    ProcessSetShutdown(nullptr);
    gProcess.exit = ThrowExit;
    gConsole.close = Nothing;
    gSession.dropFilePath = dir + "/";
    try {
        SessionStart start;
        DropRead read{gSession, start};
        const SessionStatus status =
            format.read != nullptr ? format.read(read) : ReadConfig(path, start);
        if (!status.ok() && status.failure.size() > 2 * kMaxText + 64) abort();
    } catch (const FuzzExit&) {
    }
    if (gSession.callerName.size() > kMaxText) abort();
    unlink(path.c_str());
    unlink((dir + "/USERS").c_str());
    return 0;
}
