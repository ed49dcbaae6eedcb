// The Linux line devices with real descriptors: a socket pair, a pty, a loopback TCP
// connection. The driver runs on them with the real clock, so its waits block in poll().
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "door/session/line_choice.h"
#include "door_test_env.h"
#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/line_device.h"
#include "platform/line_open.h"
#include "platform/linux/line_fd.h"
#include "platform/linux/process_spawn.h"
#include "platform/process.h"

namespace {

// Checks the driver and the Linux devices beneath it end to end: the test holds the caller's end
// of a real connection while the Com functions work on the door's end. A test opens a line through
// a description in gSession.line, moves bytes with WriteAll and ReadSome on the caller's side and
// with ReadCount or the driver on the door's side, and TearDown closes the port before the
// descriptors. The last test needs no line and checks the termios conversions on plain structures.
const Clock kLinuxClock = gClock;  // taken before any test installs the fake one

// Opens the driver on a line description with the Linux devices and clock.
class LineDeviceTest : public ::testing::Test {
  protected:
    // The order matters: FakeInstall puts in the fakes, and the real clock and line opener then
    // replace two of them. The other way round the waits would run on fake time and no real
    // descriptor would be opened.
    void SetUp() override {
        FakeInstall();
        gClock = kLinuxClock;
        gLineOpen = LineOpenSetting;
        gSession.baudRate = 38400;
        gSession.comPort = 1;
    }
    // The port is closed first, while its descriptor is still valid. A descriptor handed over with
    // fd:N stays open after ComClose, so the test has to close it; -1 marks an end that is not
    // held.
    void TearDown() override {
        ComClose();
        for (int fd : {door, caller}) {
            if (fd >= 0) close(fd);
        }
    }
    // A failed ASSERT here leaves only this helper, not the test that called it. The door's end
    // stays in the fixture because the driver does not close it.
    void OpenSocketPair() {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        door = pair[0];
        caller = pair[1];
        gSession.line = LineSettingParse("fd:" + std::to_string(door));
        TestComOpen(1);
        ASSERT_TRUE(gCallerLine.port.portOpen);
    }
    // A pty whose slave is the door's device path; the test keeps the master.
    void OpenPty() {
        int slave = -1;
        char name[128];
        ASSERT_EQ(openpty(&caller, &slave, name, nullptr, nullptr), 0);
        // The driver opens the slave again by its name, so this descriptor is not needed. Left
        // open, it would also keep the slave side in use after the driver closes.
        close(slave);
        gSession.line = LineSettingParse(name);
        TestComOpen(1);
        ASSERT_TRUE(gCallerLine.port.portOpen);
    }
    // Reads until count bytes came, waiting in the driver's own wait.
    std::string ReadCount(size_t count) {
        std::string got;
        // Losing the carrier ends the loop with a short result, so a dropped line shows up as a
        // failed comparison.
        while (got.size() < count && ComCarrier()) {
            if (ComCharReady()) {
                got.push_back(static_cast<char>(ComReadChar()));
            } else {
                ComWaitLine(250);
            }
        }
        return got;
    }
    int door = -1;
    int caller = -1;
};

// The characters run from '0' to 'l', so no byte is XON or XOFF and the driver has none to filter
// out. The period of 61 does not divide the usual buffer sizes, so a lost or swapped block changes
// the text.
std::string Pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + i % 61));
    return s;
}

// Handles short writes and descriptors that do not block. A full buffer or an interrupted call
// leads to a wait of up to 100 ms and another try; any other error, such as a peer that has gone,
// ends the writing without a report.
void WriteAll(int fd, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        const ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
}

// Waits up to timeoutMs for the first bytes, then goes on until the line is quiet for 50 ms, ends
// or fails. An empty result can therefore mean silence as well as end of file.
std::string ReadSome(int fd, int timeoutMs = 2000) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0) {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
        timeoutMs = 50;
    }
    return got;
}

TEST_F(LineDeviceTest, SocketBurstIsReadInFullAndInOrder) {
    OpenSocketPair();
    EXPECT_EQ(LineFdKind(), LineKind::kSocket);
    // Far more than the 1023 bytes the driver's ring holds. The rest has to wait in the socket
    // until ReadCount makes room, without loss or change of order.
    const std::string sent = Pattern(10'000);
    WriteAll(caller, sent);
    EXPECT_EQ(ReadCount(sent.size()), sent);
}

TEST_F(LineDeviceTest, PtyBurstIsReadInFullAndInOrder) {
    OpenPty();
    EXPECT_EQ(LineFdKind(), LineKind::kTerminal);
    const std::string sent = Pattern(10'000);
    // Writing needs its own thread: a pty may take only part of the burst until the driver reads,
    // and a blocked WriteAll would keep ReadCount from starting.
    std::thread writer([&] { WriteAll(caller, sent); });
    const std::string got = ReadCount(sent.size());
    writer.join();
    EXPECT_EQ(got, sent);
}

TEST_F(LineDeviceTest, PtyIsRawWithoutHangUpOnCloseAndTakesTheSpeed) {
    OpenPty();
    termios t{};
    ASSERT_EQ(tcgetattr(gLineDevice->inputFd(), &t), 0);
    // Each of these flags would change the caller's bytes or hold them back: ICANON waits for
    // whole lines, ECHO sends typing back, ISIG turns Ctrl-C into a signal, IXON and IXOFF take
    // flow control from the driver, and ICRNL turns CR into LF.
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_cflag & HUPCL);
    ComSetParams(9600, 7, 1, 1);
    ASSERT_EQ(tcgetattr(gLineDevice->inputFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    // A pty keeps 8 bits without parity whatever it is told; the format's bits are the
    // termios table's below.
    // Output goes through untranslated: LF stays LF.
    ComSendString("a\nb\r");
    ComFlush();
    EXPECT_EQ(ReadSome(caller), "a\nb\r");
}

TEST_F(LineDeviceTest, CarrierLastsUntilThePeerHangsUp) {
    struct Case {
        const char* what;
        bool pty;
    };
    for (const Case& c : {Case{"socket", false}, Case{"pty", true}}) {
        SCOPED_TRACE(c.what);
        // Both lines are tried in one test, so the fixture is set up and torn down by hand for
        // each of them.
        SetUp();
        if (c.pty) {
            OpenPty();
        } else {
            OpenSocketPair();
        }
        EXPECT_TRUE(ComCarrier());
        ComSendString("still there");
        ComFlush();
        EXPECT_TRUE(ComCarrier());
        close(caller);
        caller = -1;
        EXPECT_FALSE(ComCarrier());
        EXPECT_FALSE(ComCharReady());
        ComSendString("after the hang-up");  // no SIGPIPE, no crash
        ComFlush();
        TearDown();
        // TearDown closes the descriptor but leaves its number here. Without the reset, the next
        // TearDown could close an unrelated descriptor that has since been given the same number.
        door = -1;
    }
}

TEST_F(LineDeviceTest, SigHupIsCarrierLossAndSigPipeIsIgnored) {
    OpenSocketPair();
    struct sigaction pipe {};
    // With a null new action the call only reads the present handling, which opening the port has
    // set.
    sigaction(SIGPIPE, nullptr, &pipe);
    EXPECT_EQ(pipe.sa_handler, SIG_IGN);
    EXPECT_TRUE(ComCarrier());
    // By default SIGHUP would end the test program, so getting past this line already shows that
    // it is caught. raise() returns after the handler has run, so the carrier can be checked
    // without a wait.
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_FALSE(ComCarrier());
    EXPECT_FALSE(ComCharReady());
}

TEST_F(LineDeviceTest, DroppingDtrHangsUpASocketAndClosingLeavesItConnected) {
    OpenSocketPair();
    ComSendString("bye");
    // Closing also sends what is still gathered, so "bye" arrives without a ComFlush.
    ComClose();
    EXPECT_GE(fcntl(door, F_GETFD), 0);  // the descriptor the BBS gave stays open
    EXPECT_EQ(ReadSome(caller), "bye");
    ASSERT_EQ(write(caller, "x", 1), 1);
    char b = 0;
    EXPECT_EQ(read(door, &b, 1), 1);  // still connected

    TestComOpen(1);
    ASSERT_TRUE(gCallerLine.port.portOpen);
    EXPECT_TRUE(ComCarrier());
    // Dropping DTR stands for hanging up: on a socket it ends the connection itself, which closing
    // the port above did not do.
    ComSetDtr(false);
    EXPECT_FALSE(ComCarrier());
    EXPECT_EQ(ReadSome(caller), "");  // end of file: the connection is gone
    // ReadSome returns an empty string for silence too; a read of 0 bytes proves the end of file.
    EXPECT_EQ(read(caller, &b, 1), 0);
}

// A TCP socket listening on the loopback address at a port of the system's choice, given
// in address; -1 when it cannot be made.
int LoopbackListener(sockaddr_in& address) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return -1;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0, so bind() picks a free one and getsockname() then writes it into
    // address. Asking before the bind would give port 0.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

TEST_F(LineDeviceTest, TcpLoopbackConnection) {
    sockaddr_in address{};
    const int listener = LoopbackListener(address);
    ASSERT_GE(listener, 0);
    gSession.line = LineSettingParse("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    // The driver connects before accept() is called. The kernel completes the connection in the
    // listener's queue, so one thread can play both ends.
    TestComOpen(1);
    ASSERT_TRUE(gCallerLine.port.portOpen);
    caller = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(caller, 0);
    ComSendString("hello");
    ComFlush();
    EXPECT_EQ(ReadSome(caller), "hello");
    WriteAll(caller, "typed");
    EXPECT_EQ(ReadCount(5), "typed");
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(ComOutputFd(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0) << "small writes wait for the peer's delayed acknowledgement";
}

// A TCP socket that the BBS hands over (fd:N) gets TCP_NODELAY as well; a transfer program
// given the descriptor has it with the socket.
TEST_F(LineDeviceTest, AHandedOverTcpSocketSendsSmallWritesAtOnce) {
    sockaddr_in address{};
    const int listener = LoopbackListener(address);
    ASSERT_GE(listener, 0);
    caller = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    door = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(door, 0);
    gSession.line = LineSettingParse("fd:" + std::to_string(door));
    TestComOpen(1);
    ASSERT_TRUE(gCallerLine.port.portOpen);
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
}

// The smallest relay: it keeps the full count, changes no byte and adds nothing to the string.
int PassThrough(uint8_t*, int count, std::string&) {
    return count;
}
void PassOn(const uint8_t* bytes, int count, std::string& out) {
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

// The caller's time holds while a transfer program has the line, handed over or relayed:
// at the end of the limit the program is ended (SIGHUP) and the door goes on.
TEST_F(LineDeviceTest, AProgramOnTheLineEndsWhenTheTimeLimitIsUp) {
    OpenSocketPair();
    static constexpr LineRelay kRelay = {PassThrough, PassOn};
    // A null relay gives the program the line itself; with a relay its bytes pass through the two
    // functions above.
    for (const LineRelay* relay : {static_cast<const LineRelay*>(nullptr), &kRelay}) {
        SCOPED_TRACE(relay == nullptr ? "handed over" : "relayed");
        // The program would run for a minute but gets 200 ms. Its result follows the shell's rule
        // of 128 plus the signal number, so SIGHUP (1) gives 129.
        EXPECT_EQ(LinuxRunOnLine("/bin/sleep", {"60"}, relay, 200), 128 + SIGHUP);
        // The SIGHUP was meant for the program alone and must not count as carrier loss for the
        // door.
        EXPECT_TRUE(ComCarrier());
    }
    EXPECT_EQ(LinuxRunOnLine("/bin/true", {}, nullptr, -1), 0) << "no limit";
}

TEST_F(LineDeviceTest, DescriptionsThatOpenNothing) {
    // In turn: no number, not a number, a descriptor that is not open, a missing device, a refused
    // connection, a host without a port, and an option without a line. Each must give nullptr.
    for (const char* lineName : {"fd:", "fd:x", "fd:999", "/nonexistent/tty", "tcp:127.0.0.1:1",
                                 "tcp:nocolon", ",telnet"}) {
        SCOPED_TRACE(lineName);
        EXPECT_EQ(LineOpenSetting(LineSettingParse(lineName)), nullptr);
    }
}

TEST_F(LineDeviceTest, PortLineComesFromTheChoiceThenDalkComThenTheDefault) {
    unsetenv("DALK_COM3");
    gSession.comPort = 3;
    // Device names count from 0 and COM ports from 1, so port 3 is ttyS2.
    EXPECT_EQ(DoorSessionLine(gSession).text, "/dev/ttyS2");
    setenv("DALK_COM3", "/dev/ttyUSB0", 1);
    EXPECT_EQ(DoorSessionLine(gSession).text, "/dev/ttyUSB0");
    // DALK_COM3 speaks for port 3 only; port 1 keeps its default.
    EXPECT_EQ(DoorPortLine(1).text, "/dev/ttyS0");
    gSession.line = LineSettingParse("fd:4,telnet");
    EXPECT_EQ(DoorSessionLine(gSession).text, "fd:4,telnet");
    unsetenv("DALK_COM3");
    gSession.comPort = 0;
    gSession.line = {};
    EXPECT_EQ(DoorSessionLine(gSession).kind, LineSettingKind::None);
}

// A megabyte of random bytes, XON and XOFF among them, while the door also writes.
TEST_F(LineDeviceTest, MegabyteOfRandomBytesNeitherCrashesNorHangs) {
    OpenSocketPair();
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string sent(1 << 20, '\0');
    for (char& c : sent) c = static_cast<char>(random() & 0xFF);
    // What the door should get: the driver takes XON (11) and XOFF (13) out of the stream, so they
    // are left out of the expected bytes as well.
    std::string data;
    for (char c : sent) {
        if (c != '\x11' && c != '\x13') data.push_back(c);
    }
    // An XOFF as the very last byte would hold the door's output with nothing coming to release
    // it, and the ComFlush below would wait.
    if (sent.back() == '\x13') sent.push_back('\x11');
    std::thread writer([&] { WriteAll(caller, sent); });
    std::thread drain([&] { (void)ReadSome(caller, 5000); });
    std::string got;
    while (got.size() < data.size() && ComCarrier()) {
        if (ComCharReady()) {
            got.push_back(static_cast<char>(ComReadChar()));
            if (got.size() % 4096 == 0) ComSendString("echo");
        } else {
            ComWaitLine(250);
        }
    }
    // The shutdown comes after the writer is done and the last echoes are flushed. It gives the
    // drain thread an end of file, so its join does not depend on a timeout.
    writer.join();
    ComFlush();
    shutdown(caller, SHUT_RDWR);
    drain.join();
    EXPECT_EQ(got.size(), data.size());
    // Compared as a plain truth value, so a failure does not print a megabyte of random bytes.
    EXPECT_TRUE(got == data);
}

TEST(LineTermios, NearestSpeedAndFormat) {
    // Rates between two codes go to the nearer one: 23040 is 3840 away from 19200 but 15360 from
    // 38400. 14400 lies midway between 9600 and 19200 and takes the lower. 200000 stops at 115200.
    const std::pair<long, speed_t> kSpeeds[] = {
        {300, B300},     {2400, B2400}, {38400, B38400},   {115200, B115200},
        {23040, B19200}, {1, B50},      {200000, B115200}, {14400, B9600},
    };
    for (const auto& [rate, code] : kSpeeds) EXPECT_EQ(LineTermiosSpeed(rate), code) << rate;

    struct Format {
        unsigned char lcr;
        tcflag_t size;
        bool stopb, parenb, parodd;
    };
    // The low two bits are the data bits less 5, 04 is the second stop bit, 08 turns parity on and
    // 10 makes it even. So 1A is 2 + 08 + 10: seven bits, even parity, one stop bit.
    const Format kFormats[] = {
        {0x03, CS8, false, false, false},
        {0x1A, CS7, false, true, false},
        {0x0F, CS8, true, true, true},
        {0x00, CS5, false, false, false},
    };
    for (const Format& f : kFormats) {
        SCOPED_TRACE(static_cast<int>(f.lcr));
        termios t{};
        // Starts with the opposite flags and another size set, so a conversion that only adds bits
        // and never clears old ones fails.
        t.c_cflag = CSTOPB | PARENB | PARODD | CS6;
        LineTermiosFormat(t, f.lcr);
        EXPECT_EQ(t.c_cflag & CSIZE, f.size);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, f.stopb);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, f.parenb);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, f.parodd);
    }
    termios t{};
    t.c_cflag = CLOCAL | HUPCL | CRTSCTS;
    LineTermiosRaw(t, true);
    EXPECT_FALSE(t.c_cflag & (CLOCAL | HUPCL | CRTSCTS));  // DCD counts, DTR stays at close
    // With false, CLOCAL survives, so the modem's carrier signal is ignored on such a line; with
    // true it was cleared above.
    t.c_cflag |= CLOCAL;
    LineTermiosRaw(t, false);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
}

}  // namespace
