// A caller's session of the listing door against the fakes: a scratch directory with the
// table, a caller on the fake line (or a local logon), scripted keys, and the caller's
// transcript without its escape sequences.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/bbs_table.h"
#include "app/program_body.h"
#include "door/interact/key_input.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "door_test_env.h"
#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "tests/dbase/dbase_test_files.h"

namespace app_test {

// True when another process gets the exclusive lock on DALK.DBF at once.
inline bool AnotherNodeCanWrite() {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open("DALK.DBF", O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Code that runs once while the door waits, as soon as the fake time reaches atMs or the
// caller has been sent the text: a second node of the BBS, a look at the local screen, or
// the caller's next keys.
struct TimedAction {
    int64_t atMs;
    std::string shown;  // when not empty: wait for this text instead of the time
    size_t from;        // where in the caller's output to look for it
    std::function<void()> action;
    bool done;
};
inline std::vector<TimedAction>& TimedActions() {
    static std::vector<TimedAction> actions;
    return actions;
}
inline bool (*&FakeWaitReadable())(const int*, int, int) {
    static bool (*wait)(const int*, int, int) = nullptr;
    return wait;
}
inline void RunDueActions() {
    for (TimedAction& t : TimedActions()) {
        if (t.done) continue;
        const bool due = t.shown.empty()
                             ? FakeNowMs() >= t.atMs
                             : FakeLineOutput().find(t.shown, t.from) != std::string::npos;
        if (due) {
            t.done = true;
            t.action();
        }
    }
}

// The fake wait, which also wakes at the time of each action still to come and runs it
// there (the door's waits last until the next moment that matters to the door).
inline bool WaitWithActions(const int* fds, int count, int timeoutMs) {
    RunDueActions();
    const int64_t end = timeoutMs < 0 ? INT64_MAX : FakeNowMs() + timeoutMs;
    for (;;) {
        int64_t next = end;
        for (const TimedAction& t : TimedActions()) {
            if (!t.done && t.shown.empty() && t.atMs > FakeNowMs()) next = std::min(next, t.atMs);
        }
        if (next == end) {
            return FakeWaitReadable()(fds, count,
                                      timeoutMs < 0 ? -1 : static_cast<int>(end - FakeNowMs()));
        }
        if (FakeWaitReadable()(fds, count, static_cast<int>(next - FakeNowMs()))) return true;
        RunDueActions();
        if (FakeNowMs() >= end) return false;
    }
}

inline std::string Padded(std::string_view text, size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

// A board whose fields all differ, numbered so that each board of a list is its own.
inline BbsEntry Board(int i, std::string_view sysop) {
    const std::string n = std::to_string(i);
    return BbsEntry{"Board " + n, "Town " + n, std::string(sysop), "2400",
                    "Modem " + n, "555-" + n,  "Info " + n,        "2:" + n + "/1"};
}

// The caller's screen as text: ANSI sequences removed, form feeds kept as they are.
inline std::string StripAnsi(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
            continue;
        }
        out.push_back(bytes[i]);
    }
    return out;
}

inline size_t CountOf(std::string_view text, std::string_view part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class AppSession : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        FakeSetTime(10, 0, 0);
        TimedActions().clear();
        FakeWaitReadable() = gClock.waitReadable;
        gClock.waitReadable = WaitWithActions;
        ConsoleSetWindow(1, 1, kScreenColumns, 23);
        Caller("Joe Caller", 20);
    }
    void TearDown() override { TimedActions().clear(); }

    // The caller; a remote caller is on the fake line at 2400 bit/s with a plain terminal.
    void Caller(std::string_view name, int16_t level, int16_t minutes = 60, bool remote = true) {
        gSession.callerName = std::string(name);
        gSession.securityLevel = level;
        gSession.minutesAllowed = minutes;
        gSession.startTime = gClock.timeOfDay();
        gSession.ansiGraphics = false;
        gSession.baudRate = remote ? 2400 : 0;
        gSession.comPort = remote ? 1 : 0;
        FakeLineEnabled(remote);
        if (remote) TestComOpen(1);
    }
    void Level(std::string_view ruridoz) {
        WriteBytes("RURIDOZ.CFG", Bytes(ruridoz.begin(), ruridoz.end()));
    }

    // Adds boards through the table API, as another node would have.
    void AddBoards(const std::vector<BbsEntry>& boards) {
        if (access(kBbsTableFile, F_OK) != 0) {
            ASSERT_EQ(CreateBbsTable(table), DbfStatus::Ok);
        }
        ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
        for (const BbsEntry& e : boards) {
            EXPECT_EQ(WriteBbsEntry(table, e), DbfStatus::Ok);
            EXPECT_EQ(AppendRec(table), DbfStatus::Ok);
        }
        EXPECT_EQ(RebuildIndexes(table), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    }

    // The boards in the table now, in record order.
    std::vector<BbsEntry> Boards() {
        std::vector<BbsEntry> out;
        BbsTable t;
        if (!OpenBbsTable(t, DbfAccess::Read)) return out;
        for (DbfStatus r = GetRec(t, kDbfFirst); r == DbfStatus::Ok && !AtEof(t);
             r = GetRec(t, kDbfNext))
            out.push_back(ReadBbsEntry(t));
        EXPECT_EQ(CloseBbsTable(t), DbfStatus::Ok);
        return out;
    }

    void At(int64_t ms, std::function<void()> action) {
        TimedActions().push_back(TimedAction{ms, "", 0, std::move(action), false});
    }
    // Runs the action at the first wait after the caller was sent the text (from now on).
    void WhenShown(std::string_view text, std::function<void()> action) {
        TimedActions().push_back(
            TimedAction{0, std::string(text), FakeLineOutput().size(), std::move(action), false});
    }

    // Runs the program body with the keys typed at the local keyboard; the exit code.
    int Run(std::string_view keys = "") {
        if (!keys.empty()) FakeKeys(keys);
        const int code = FakeRunUntilExit([] { ProgramBody(); });
        ComFlush();
        return code;
    }
    // What the caller received so far (the door hands over gathered output before waits
    // and at its end; the shutdown that does it at the end is not installed here).
    std::string Transcript() const {
        ComFlush();
        return StripAnsi(FakeLineOutput());
    }
    // The transcript from the first cleared screen with the list's heading on (the list
    // that the edit and the delete show first).
    std::string FromTheList() const {
        const std::string t = Transcript();
        return t.substr(t.find("\x0cNo "));
    }

    ScratchDir dir;
    BbsTable table;
    AppState app;
};

}  // namespace app_test
