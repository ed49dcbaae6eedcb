// A fixture for start-up tests: fakes installed, a temporary drop-file directory, files
// written into it, and the door started with a command line.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_start.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "fake_platform.h"
#include "platform/console.h"

// Lines joined with the line end after each.
inline std::string Lines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
    std::string out;
    for (const std::string& line : lines) out += line + std::string(end);
    return out;
}

// The caller's fields that every drop-file reader fills.
struct Caller {
    std::string name;
    int16_t level;
    int16_t minutes;
    int32_t baud;
    int16_t port;
    bool ansi;
};

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        unsetenv("DALK_LINE");
        char pattern[] = "/tmp/dalk-session-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        unsetenv("DALK_LINE");
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }
    void Write(std::string_view name, std::string_view bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // DALK.CFG in the directory: the kind, the drop-file directory (default: this one), the
    // two unused lines and the locked speed.
    std::string Config(std::string_view kind, std::string dropDir = "", std::string locked = "0") {
        if (dropDir.empty()) dropDir = dir_ + "/";
        Write("DALK.CFG", Lines({std::string(kind), dropDir, "Dalk", "", locked}));
        return Path("DALK.CFG");
    }

    // Runs the start-up with the arguments after the program name; the exit code, or -1
    // when it returned.
    int Start(const std::vector<std::string>& args) {
        std::vector<std::string> words = {"dalk"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        return FakeRunUntilExit([&] { DoorStart(static_cast<int>(words.size()), argv.data()); });
    }
    // Starts with DALK.CFG of the kind (a local drop file does not need the fake line).
    int StartKind(std::string_view kind) { return Start({Config(kind)}); }

    // The start-up failure's message (after 0xFE and a blank), or "" when there was none.
    // Checks the convention: two bells, the message on the screen and kept for after the end.
    std::string Aborted() const {
        const std::string& note = ConsoleAfterEndNotes();
        if (note.empty()) return "";
        EXPECT_EQ(gScreen.bells, 2u);
        EXPECT_EQ(note.substr(0, 2), "\xFE ");
        EXPECT_EQ(note.substr(note.size() - 2), "\r\n");
        return note.substr(2, note.size() - 4);
    }
    // The drop-file directory as the messages show it.
    std::string Shown() const;

    static void ExpectCaller(const Caller& c) {
        EXPECT_EQ(gSession.callerName, c.name);
        EXPECT_EQ(gSession.securityLevel, c.level);
        EXPECT_EQ(gSession.minutesAllowed, c.minutes);
        EXPECT_EQ(gSession.baudRate, c.baud);
        EXPECT_EQ(gSession.comPort, c.port);
        EXPECT_EQ(gSession.ansiGraphics, c.ansi);
    }

    std::string dir_;
};

inline std::string SessionTest::Shown() const {
    std::string p = dir_ + "/";
    for (char& c : p) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return p;
}

// Runs one drop-file reader on the fixture's directory; the exit code, or -1 when it returned.
// A failure ends the door with its message, as the start-up does.
inline int ReadDrop(const std::string& dir, SessionStatus (*reader)(DropRead&)) {
    gSession.dropFilePath = dir + "/";
    return FakeRunUntilExit([&] {
        SessionStart start;
        DropRead read{gSession, start};
        if (SessionStatus s = reader(read); !s.ok()) DoorAbort(s.failure);
    });
}
