// DOOR32.SYS: the caller's fields and the line its comm type and handle name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/line/serial_port.h"
#include "door/session/drop_file_readers.h"
#include "door/session/line_choice.h"
#include "session_test_env.h"

namespace {

std::string Door32(const std::string& type, const std::string& handle,
                   const std::string& rate = "38400", const std::string& emulation = "1") {
    return Lines({type, handle, rate, "Mystic", "7", "John Doe", "JD", "30", "45", emulation, "1"});
}

// Puts a descriptor in place of standard input for the life of the object.
class StdinAs {
  public:
    // The copy of the old standard input is taken before descriptor 0 is replaced, or there would
    // be nothing to put back.
    explicit StdinAs(int fd) : saved_(dup(0)) { dup2(fd, 0); }
    // Standard input is restored first, and then the copy is closed, so no descriptor is left over
    // for later tests.
    ~StdinAs() {
        dup2(saved_, 0);
        close(saved_);
    }

  private:
    int saved_;
};

class Door32Test : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Real descriptors are needed, because the reader chooses the line by what a handle is: a
        // socket, a pipe, a terminal or closed.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socket_), 0);
        ASSERT_EQ(pipe(pipe_), 0);
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process. The other side can be opened only after grantpt and unlockpt.
        tty_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(tty_, 0);
        ASSERT_EQ(grantpt(tty_), 0);
        ASSERT_EQ(unlockpt(tty_), 0);
        ttySlave_ = open(ptsname(tty_), O_RDWR | O_NOCTTY);
        ASSERT_GE(ttySlave_, 0);
        // Starts high, away from the low numbers that newly opened descriptors get, so the number
        // is likely to stay unused during the test.
        closed_ = 900;
        while (fcntl(closed_, F_GETFD) != -1) ++closed_;  // a descriptor nobody has open
    }
    void TearDown() override {
        for (int fd : {socket_[0], socket_[1], pipe_[0], pipe_[1], tty_, ttySlave_}) close(fd);
        SessionTest::TearDown();
    }
    // Starts from a fresh fake platform, so one test can read several files in turn. A return of
    // -1 means the reader finished, while 0 means that it ended the door.
    void Read(const std::string& bytes) {
        FakeInstall();
        Write("DOOR32.SYS", bytes);
        ASSERT_EQ(ReadDrop(dir_, ReadDoor32Sys), -1) << ConsoleAfterEndNotes();
    }
    std::string Fd(int fd) const { return std::to_string(fd); }

    int socket_[2] = {-1, -1};
    int pipe_[2] = {-1, -1};
    int tty_ = -1, ttySlave_ = -1;
    int closed_ = -1;
};

TEST_F(Door32Test, ReadsTheCallerFields) {
    Read(Door32("2", Fd(socket_[1])));
    ExpectCaller({"John Doe", 30, 45, 38400, 1, true});
    for (const char* emulation : {"0", "1", "2", "3", "-1"}) {
        SCOPED_TRACE(emulation);
        Read(Door32("2", Fd(socket_[1]), "38400", emulation));
        // Only the first character counts here: \"0\" and \"-1\" mean no ANSI graphics, and \"1\"
        // to \"3\" mean ANSI.
        EXPECT_EQ(gSession.ansiGraphics, emulation[0] >= '1' && emulation[0] <= '9');
    }
}

TEST_F(Door32Test, TheCommTypeAndHandleChooseTheLine) {
    // A pipe stands in for standard input, so the cases that look at descriptor 0 do not depend on
    // how the tests were started.
    StdinAs notSocket(pipe_[0]);
    struct Case {
        const char* what;
        std::string type, handle, rate;
        std::string line;  // the line; "" with port 1: the port's own line
        // Port 0 goes with baud 0 and means a local session. A caller has port 1, also when the
        // line is a descriptor.
        int16_t port;
        int32_t baud;
    };
    // A caller's speed of 0 becomes 38400, since a rate of 0 would make the session local. The
    // comm type alone does not decide: type 0 on a socket is a caller, and type 1 on a socket does
    // not use the handle.
    const std::vector<Case> cases = {
        {"telnet on an open socket", "2", Fd(socket_[1]), "57600", "fd:" + Fd(socket_[1]), 1,
         57600},
        {"telnet at speed 0 is still remote", "2", Fd(socket_[1]), "0", "fd:" + Fd(socket_[1]), 1,
         38400},
        {"telnet without a handle: standard I/O", "2", "-1", "38400", "stdio", 1, 38400},
        {"telnet on a closed handle: standard I/O", "2", Fd(closed_), "38400", "stdio", 1, 38400},
        {"telnet on handle 0 that is no socket: standard I/O", "2", "0", "38400", "stdio", 1,
         38400},
        {"telnet on an open pipe", "2", Fd(pipe_[1]), "38400", "fd:" + Fd(pipe_[1]), 1, 38400},
        {"local without a handle", "0", "-1", "38400", "", 0, 0},
        {"local on a handle that is no socket", "0", Fd(pipe_[1]), "38400", "", 0, 0},
        {"local type on a socket is a caller", "0", Fd(socket_[1]), "0", "fd:" + Fd(socket_[1]), 1,
         38400},
        {"serial on an open terminal", "1", Fd(ttySlave_), "19200", "fd:" + Fd(ttySlave_), 1,
         19200},
        {"serial without a handle: port 1", "1", "-1", "19200", "", 1, 19200},
        {"serial on a socket is no terminal: port 1", "1", Fd(socket_[1]), "19200", "", 1, 19200},
        {"a later comm type counts as telnet", "3", Fd(socket_[1]), "38400", "fd:" + Fd(socket_[1]),
         1, 38400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read(Door32(c.type, c.handle, c.rate));
        EXPECT_EQ(gSession.line.text, c.line);
        EXPECT_EQ(gSession.comPort, c.port);
        EXPECT_EQ(gSession.baudRate, c.baud);
        // Each choice, local ones included, must leave a reason behind.
        EXPECT_FALSE(gSession.lineReason.empty());
    }
}

// Comm type 2 is a telnet connection handed over by the BBS: the door handles telnet on
// it unless DALK_TELNET=0; the other comm types stay clean lines unless DALK_TELNET=1.
// --check's line says which and why.
TEST_F(Door32Test, CommTypeTwoIsTelnetUnlessDalkTelnetIsZero) {
    const struct {
        const char* type;
        // Unset and \"0\" are different cases: unset lets the comm type decide, while a value
        // given here overrides it in both directions.
        const char* setting;  // DALK_TELNET, nullptr: unset
        bool telnet;
        const char* why;
    } kCases[] = {
        {"2", nullptr, true, "on: DOOR32.SYS comm type 2"},
        {"2", "0", false, "off: DALK_TELNET=0"},
        {"2", "1", true, "on: DALK_TELNET=1"},
        {"0", nullptr, false, "off: the line carries no telnet"},
        {"0", "1", true, "on: DALK_TELNET=1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.setting != nullptr ? c.setting : "unset"));
        if (c.setting != nullptr) {
            setenv("DALK_TELNET", c.setting, 1);
        } else {
            // Needed because the case before may have set the variable.
            unsetenv("DALK_TELNET");
        }
        Read(Door32(c.type, Fd(socket_[1])));
        EXPECT_EQ(DoorSessionLine(gSession).telnet, c.telnet);
        // Only the start is compared, so the description may go on with further text.
        EXPECT_TRUE(DoorTelnetDescription(gSession).starts_with(c.why))
            << DoorTelnetDescription(gSession);
    }
    unsetenv("DALK_TELNET");
}

TEST_F(Door32Test, StandardInputThatIsASocketCarriesTheCaller) {
    // The opposite of the pipe in the test above: with a socket as standard input, handle 0 is
    // taken as a line of its own, and even comm type 0 without a handle becomes a caller on
    // standard I/O.
    StdinAs socketIn(socket_[1]);
    Read(Door32("2", "0"));
    EXPECT_EQ(gSession.line.text, "fd:0");
    Read(Door32("0", "-1"));
    EXPECT_EQ(gSession.line.text, "stdio");
    EXPECT_EQ(gSession.comPort, 1);
    EXPECT_EQ(gSession.baudRate, 38400);
}

TEST_F(Door32Test, DalkLineWinsOverTheHandle) {
    // The file below names an open socket, which would be chosen if the setting were not there.
    setenv("DALK_LINE", "/dev/ttyUSB0,telnet", 1);
    FakeLineEnabled(true);
    Write("DOOR32.SYS", Door32("2", Fd(socket_[1])));
    EXPECT_EQ(StartKind("DOOR32"), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(gSession.line.text, "/dev/ttyUSB0,telnet");
    EXPECT_TRUE(gPort.portOpen);

    FakeInstall();
    FakeLineEnabled(true);
    // By itself this file means a local session, with comm type 0, no handle and speed 0. The line
    // from the setting makes it a caller on port 1 at 38400.
    Write("DOOR32.SYS", Door32("0", "-1", "0"));
    EXPECT_EQ(StartKind("DOOR32"), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(gSession.comPort, 1);
    EXPECT_EQ(gSession.baudRate, 38400);
}

TEST_F(Door32Test, ALetterWhereANumberBelongsIsAReadFailure) {
    for (int line : {1, 2, 3, 5, 8, 9, 10, 11}) {
        SCOPED_TRACE(line);
        std::vector<std::string> lines = {"2",  "-1", "38400", "Mystic", "7", "John Doe",
                                          "JD", "30", "45",    "1",      "1"};
        lines[line - 1] = "x";
        FakeInstall();
        // The name is written in small letters and the lines end in a bare LF. The message still
        // gives the name in capitals.
        Write("door32.sys", Lines(lines, "\n"));
        EXPECT_EQ(ReadDrop(dir_, ReadDoor32Sys), 0);
        EXPECT_EQ(Aborted(), "ERROR reading from file: " + Shown() + "DOOR32.SYS!");
    }
}

}  // namespace
