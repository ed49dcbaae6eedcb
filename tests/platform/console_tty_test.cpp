// The console on a terminal: a pty stands for the sysop's terminal; what reaches its
// master side is all the terminal ever sees.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "ansi_terminal.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "door/session/door_settings.h"
#include "fake_platform.h"
#include "platform/console.h"
#include "platform/console_open.h"
#include "platform/linux/console_tty.h"

using namespace std::string_literals;

namespace {

// The terminal side of a test: the master descriptor and the path by which the console opens the
// other end. A master of -1 means there is no pty, which callers check first. Nothing here closes
// the descriptor; the fixture's TearDown or the test itself must.
struct Pty {
    int master = -1;
    std::string slave;
};

// Sets the size before the path is handed out, so a console that opens the slave finds the right
// rows and columns from the start. A step that fails yields a default Pty, whose master is -1.
Pty OpenPty(int rows, int columns) {
    Pty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) return Pty{};
    p.slave = ptsname(p.master);
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(p.master, TIOCSWINSZ, &size);
    return p;
}

// Collects what the terminal is sent, so that the console never blocks on a full pty.
class PtyReader {
  public:
    // The thread runs from construction on, so a reader has to exist before the console writes its
    // first byte to the pty.
    explicit PtyReader(int master) : master_(master), thread_([this] { Run(); }) {}
    // Run looks at stop_ at least about every 10 ms, the length of its poll, so the join is short.
    // The reader must go before its master descriptor is closed.
    ~PtyReader() {
        stop_ = true;
        thread_.join();
    }
    // Everything received since the last call, once the terminal has been quiet a moment.
    std::string Take() {
        // Starting one above the current size forces at least one pause. The loop ends when a
        // whole 30 ms pass adds nothing: sizes of 0, 500 and 500 take two pauses.
        for (size_t before = Size() + 1; before != Size();) {
            before = Size();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        // The swap leaves data_ empty, so the next call returns only what came later.
        out.swap(data_);
        return out;
    }

  private:
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_.size();
    }
    void Run() {
        while (!stop_) {
            // The short timeout lets the loop notice stop_, and read is called only after POLLIN,
            // so it cannot block. A hang-up without data is no reason to leave, since the slave
            // may be opened again.
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) continue;
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            // Locked only after the read, so Size and Take never wait for the terminal.
            std::lock_guard<std::mutex> lock(mutex_);
            data_.append(buffer, static_cast<size_t>(n));
        }
    }
    int master_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string data_;
    // Must stay the last member: members are initialised in the order of declaration, and Run uses
    // the descriptor, the flag, the mutex and the buffer as soon as the thread starts.
    std::thread thread_;
};

// The terminal settings of the pty as the console left them.
termios SlaveSettings(const std::string& slave) {
    // Terminal settings belong to the pty and not to one descriptor, so a fresh open sees what the
    // console set through its own.
    termios t{};
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(fd, &t);
    close(fd);
    return t;
}

// Checks that the output holds only what a renderer sends: UTF-8 text, the controls used
// to move and beep, and escape sequences of the kinds a renderer writes (CSI, charset
// designation, cursor save and restore); no OSC, DCS or other string sequence, no C1 code.
void ExpectOnlyRendererOutput(const std::string& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<uint8_t>(out[i]);
        SCOPED_TRACE("at byte " + std::to_string(i));
        if (c == 0x1b) {
            ASSERT_LT(i + 1, out.size());
            // Only the byte after ESC is judged here; the loop then goes over it and the rest of
            // the sequence as plain text. So ESC [ passes, while ESC ], ESC P, ESC _ and ESC c
            // fail.
            EXPECT_NE(std::string("[()78=>").find(out[i + 1]), std::string::npos)
                << "ESC " << out[i + 1];
        } else if (c < 0x20) {
            EXPECT_NE(std::string("\a\b\t\n\r\x0e\x0f").find(static_cast<char>(c)),
                      std::string::npos)
                << static_cast<int>(c);
        } else if (c >= 0x80) {
            // Length 0 covers stray continuation bytes (0x80 to 0xBF) and 0xC0 and 0xC1, which
            // could only begin overlong forms. A raw 8-bit CSI, 0x9B, therefore fails here.
            int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            ASSERT_NE(length, 0) << "a byte " << static_cast<int>(c) << " outside UTF-8";
            // The shift keeps the lead byte's payload bits. For E2 86 90 the length is 3 and the
            // mask 0x0F, giving 2, then 0x86, then 0x2190.
            char32_t u = c & (0x7F >> length);
            for (int k = 1; k < length; ++k) {
                ASSERT_LT(i + k, out.size());
                ASSERT_EQ(static_cast<uint8_t>(out[i + k]) & 0xC0, 0x80);
                u = (u << 6) | (static_cast<uint8_t>(out[i + k]) & 0x3F);
            }
            // A C1 code can also come as valid UTF-8: C2 9B decodes to 0x9B, which a terminal may
            // take as CSI.
            EXPECT_FALSE(u >= 0x80 && u < 0xA0) << "C1 control U+" << static_cast<int>(u);
            // Skips the continuation bytes; the loop's own increment steps over the lead byte.
            i += static_cast<size_t>(length - 1);
        }
    }
}

// Holds the pty, its reader and the output of opening. A test goes through Open,
// OpenOnSlowTerminal or its own setup, then drives the console through gConsole and judges it by
// the bytes that reach the far side.
class TtyConsole : public ::testing::Test {
  protected:
    // The console with the pty as its keyboard and a socket that takes only a few KiB at a
    // time as its terminal (stream[1] is the terminal's side).
    void OpenOnSlowTerminal(int (&stream)[2], int& slave) {
        FakeInstall();
        pty_ = OpenPty(25, 80);
        ASSERT_GE(pty_.master, 0);
        reader_ = std::make_unique<PtyReader>(pty_.master);
        setenv("TERM", "xterm-256color", 1);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
        const int small = 4096;
        // On a Unix socket unread bytes count against the sender's buffer, so the limit belongs on
        // the console's end, stream[0]. Once it is full, nothing more goes out until the test
        // reads stream[1].
        setsockopt(stream[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        slave = open(pty_.slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_TRUE(ConsoleTtyOpen(slave, stream[0]));
    }
    void Open(int rows = 25, int columns = 80) {
        FakeInstall();
        pty_ = OpenPty(rows, columns);
        ASSERT_GE(pty_.master, 0);
        reader_ = std::make_unique<PtyReader>(pty_.master);
        setenv("TERM", "xterm-256color", 1);
        // Must be set before DoorSettingsRead is called below, which supplies the console setting.
        setenv("DALK_CONSOLE", pty_.slave.c_str(), 1);
        gSession.baudRate = 0;
        ASSERT_EQ(ConsoleOpen(DoorSettingsRead().console, false), ConsoleKind::kTerminal)
            << ConsoleDescription();
        // Takes the opening output away, so that a later Take holds only what the test caused.
        start_ = reader_->Take();
    }
    // The order matters: the console closes while the reader still empties the pty, the reader's
    // thread ends next, and only then is the master it polls closed.
    void TearDown() override {
        if (gConsole.close != nullptr) gConsole.close();
        reader_.reset();
        if (pty_.master >= 0) close(pty_.master);
        unsetenv("DALK_CONSOLE");
        FakeInstall();
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(pty_.master, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next count key bytes typed at the terminal (fewer when they do not come).
    std::string ReadKeys(size_t count) {
        // Allows about a second in all (200 tries of 5 ms), enough for keys that come only after a
        // timeout. An extended key counts as two bytes, a zero and its code, and bytes beyond
        // count stay unread.
        std::string keys;
        for (int tries = 0; tries < 200 && keys.size() < count; ++tries) {
            while (keys.size() < count && ConsoleKeyPressed()) {
                keys.push_back(static_cast<char>(ConsoleReadKey()));
            }
            if (keys.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return keys;
    }

    Pty pty_;
    std::unique_ptr<PtyReader> reader_;
    std::string start_;
};

TEST_F(TtyConsole, NothingACallerOrAScreenFileSendsReachesTheTerminalRaw) {
    Open();
    ExpectOnlyRendererOutput(start_);
    DoorWrite("\x1b]0;owned\x07");            // OSC: set the window title
    DoorWrite("\x1bPq#0;2;0;0;0#0~~\x1b\\");  // DCS: sixel graphics
    // The literals are split because a hex escape takes every hex digit that follows: "\x9b2"
    // would be read as one escape.
    DoorWrite(
        "\x9b"
        "2J\x9d"
        "52;c;AAAA\x07");  // 8-bit CSI and OSC
    DoorWrite(
        "\x1b[?1049l\x1b"
        "c\x1b_apc\x1b\\");  // private mode, reset, APC
    gConsole.present();
    const std::string drawn = reader_->Take();
    ExpectOnlyRendererOutput(drawn);
    // The bytes were drawn as cells: the OSC's text shows after the ESC glyph.
    EXPECT_NE(drawn.find("\xE2\x86\x90]0;owned"), std::string::npos);
    EXPECT_NE(drawn.find("52;c;AAAA"), std::string::npos);
    gConsole.close();
    ExpectOnlyRendererOutput(reader_->Take());
}

TEST_F(TtyConsole, DrawsOnlyWhatChangedAndTheBell) {
    Open();
    ConsoleWriteText("Hello there");
    gConsole.present();
    const std::string first = reader_->Take();
    EXPECT_NE(first.find("Hello there"), std::string::npos);
    gConsole.present();  // nothing changed: nothing to draw
    EXPECT_EQ(reader_->Take().find("Hello"), std::string::npos);
    // Column 7 is just past "Hello ", so "world" replaces "there". The two words differ in each
    // letter, so the whole word has to be sent again and can be found in one piece.
    ConsoleGotoXY(7, 1);
    ConsoleWriteText("world\a");
    gConsole.present();
    const std::string second = reader_->Take();
    EXPECT_NE(second.find("world"), std::string::npos);
    EXPECT_EQ(second.find("Hello"), std::string::npos);
    EXPECT_NE(second.find('\a'), std::string::npos);
}

// Fills the door's rows with numbered lines and the status rows in their colour.
void FillScreen() {
    // Each line is 75 characters (6 for "Row101" to "Row123", 66 dots, 3 for "END"), so none
    // reaches column 80 and wraps or scrolls.
    for (int y = 1; y <= 23; ++y) {
        ConsoleGotoXY(1, y);
        ConsoleWriteText("Row" + std::to_string(100 + y) + std::string(66, '.') + "END");
    }
    ConsoleSetWindow(1, 24, 80, 25);
    ConsoleSetAttribute(0x70);
    ConsoleClearWindow();
    ConsoleWriteText(
        " Test Sysop            Time On  :   0\r\n Security Level: 0     Time Left : 60");
    // Back to the door's window, so the cursor and later text stay off the status rows.
    ConsoleSetWindow(1, 1, 80, 23);
    ConsoleSetAttribute(0x07);
    ConsoleGotoXY(5, 23);
}

TEST_F(TtyConsole, EveryTerminalSizeShowsTheStatusRowsOrANotice) {
    Open();
    FillScreen();
    gConsole.present();
    reader_->Take();
    struct Size {
        unsigned short rows, columns;
        const char* lastRow;  // what the terminal's last row starts with
    };
    // An empty lastRow matches any row, so those sizes rest on the other checks. 5x80 is the
    // smallest size that still shows the screen; at 1x1 only the notice's first letter fits.
    const Size sizes[] = {{24, 80, " Security Level"},
                          {40, 100, ""},
                          {10, 40, ""},
                          {1, 1, "D"},
                          {5, 80, " Security Level"},
                          {25, 80, " Security Level"}};
    AnsiTerminal t(25, 80);
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        winsize w{size.rows, size.columns, 0, 0};
        ioctl(pty_.master, TIOCSWINSZ, &w);
        gConsole.present();
        // The model is resized before it is fed, because the waiting bytes were drawn for the new
        // size. It is kept from size to size, so leftovers of an earlier drawing would show.
        t.Resize(size.rows, size.columns);
        t.Feed(reader_->Take());
        EXPECT_EQ(t.RowText(size.rows - 1).rfind(size.lastRow, 0), 0u) << t.RowText(size.rows - 1);
        if (size.columns < 80 || size.rows < 5) {
            const std::string notice = "Dalk needs a terminal of at least 80x5; this one is " +
                                       std::to_string(size.columns) + "x" +
                                       std::to_string(size.rows);
            // The notice is cut at the terminal's width: at 10x40 only its first 40 characters are
            // compared.
            EXPECT_EQ(t.RowText(0).substr(0, notice.size()), notice.substr(0, size.columns))
                << t.RowText(0);
        } else {
            ExpectTerminalShows(t, gScreen);
        }
    }
}

TEST_F(TtyConsole, AResizeWakesTheWaitAndIsDrawnAtOnceEvenInAStorm) {
    Open();
    FillScreen();
    gConsole.present();
    reader_->Take();
    const auto readable = [] {
        pollfd p{gConsole.inputFd(), POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    };
    EXPECT_FALSE(readable());
    winsize w{24, 80, 0, 0};
    ioctl(pty_.master, TIOCSWINSZ, &w);
    // raise returns only after the handler has run, so all 5000 signals are in before the poll. A
    // single pumpKeys must then clear every wake-up.
    for (int i = 0; i < 5000; ++i) raise(SIGWINCH);
    EXPECT_TRUE(readable()) << "the wait wakes for a resize";
    gConsole.pumpKeys();
    EXPECT_FALSE(readable()) << "the wake-up is taken: the next wait blocks again";
    AnsiTerminal t(24, 80);
    // present is not called after the resize: this output comes from pumpKeys itself.
    t.Feed(reader_->Take());
    ExpectTerminalShows(t, gScreen);
    EXPECT_EQ(t.RowText(23).rfind(" Security Level: 0", 0), 0u);
    // A storm without a change of size draws nothing more.
    for (int i = 0; i < 5000; ++i) raise(SIGWINCH);
    gConsole.pumpKeys();
    EXPECT_FALSE(readable());
    EXPECT_EQ(reader_->Take(), "");
}

TEST_F(TtyConsole, EachDrawingIsOneWrite) {
    FakeInstall();
    pty_ = OpenPty(25, 80);
    ASSERT_GE(pty_.master, 0);
    reader_ = std::make_unique<PtyReader>(pty_.master);
    setenv("TERM", "xterm-256color", 1);
    // The terminal's output goes to a packet socket, which keeps every write apart.
    int packets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, packets), 0);
    const int slave = open(pty_.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_TRUE(ConsoleTtyOpen(slave, packets[0]));
    const auto writes = [&] {
        // Each recv takes one packet, hence one write, and MSG_DONTWAIT ends the count when none
        // is left.
        int count = 0;
        char buffer[65536];
        while (recv(packets[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++count;
        return count;
    };
    (void)writes();
    struct Step {
        const char* name;
        void (*change)();
        int writes;
    };
    const Step steps[] = {
        {"a full screen in colour",
         [] {
             for (int y = 1; y <= 25; ++y) {
                 for (int x = 1; x <= 80; ++x) {
                     ConsoleCell(x, y)[0] = static_cast<uint8_t>(0xB0 + (x + y) % 4);
                     // Neighbours in a row differ by 7 in attribute, so the colour changes at each
                     // cell. That makes the drawing long, and it must still go out as one write.
                     ConsoleCell(x, y)[1] = static_cast<uint8_t>(x * 7 + y);
                 }
             }
         },
         1},
        {"nothing", [] {}, 0},
        {"one cell and the bell", [] { ConsoleCell(3, 3)[0] = 'x', ++gScreen.bells; }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        gConsole.present();
        EXPECT_EQ(writes(), step.writes);
    }
    gConsole.close();
    // The console is closed before its descriptors, and the null pointer keeps TearDown from
    // closing it again.
    gConsole.close = nullptr;
    close(slave);
    close(packets[0]);
    close(packets[1]);
}

// A terminal that stops reading never holds the door: every drawing comes back (the
// first after a short wait, the next ones at once), and once the terminal reads again it
// gets the rest and then the changes: the last change arrives.
TEST_F(TtyConsole, ATerminalThatStopsReadingNeverHoldsTheDrawing) {
    int stream[2];
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(OpenOnSlowTerminal(stream, slave));
    std::atomic<bool> done{false};
    // Drawn on a thread of its own, so a present that blocks shows as a failure after about a
    // minute and does not hang the test here.
    std::thread door([&] {
        for (int round = 0; round < 50; ++round) {
            for (int y = 1; y <= 25; ++y) {
                for (int x = 1; x <= 80; ++x) {
                    // The round shifts each letter, so each drawing differs from the last in every
                    // cell.
                    ConsoleCell(x, y)[0] = static_cast<uint8_t>('A' + (x + y + round) % 26);
                    ConsoleCell(x, y)[1] = static_cast<uint8_t>(x + y + round);
                }
            }
            gConsole.present();
        }
        done = true;
    });
    for (int i = 0; i < 6000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(done) << "a drawing blocked on the terminal";
    door.join();
    // O_NONBLOCK belongs to the open file description, which other programs on the same terminal
    // may share, so it must not stay set.
    EXPECT_EQ(fcntl(stream[0], F_GETFL) & O_NONBLOCK, 0) << "the terminal is left as it was";
    char buffer[65536];
    // The cells hold only A to Z, so a '#' in the stream can only be this last change.
    ConsoleCell(1, 1)[0] = '#';
    std::string after;
    for (int i = 0; i < 200 && after.find('#') == std::string::npos; ++i) {
        // Emptying the socket makes room, and the present after it sends the next part; neither
        // alone would get the drawing across.
        for (ssize_t n; (n = recv(stream[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            after.append(buffer, static_cast<size_t>(n));
        }
        gConsole.present();
    }
    EXPECT_NE(after.find('#'), std::string::npos) << "the terminal never caught up";
    gConsole.close();
    gConsole.close = nullptr;
    close(slave);
    close(stream[0]);
    close(stream[1]);
}

// The rest of a drawing that the terminal did not take goes out as soon as it takes output
// again: the console's wake set tells the door's wait, which draws, so the sysop does not
// look at half a screen until the next key or minute.
TEST_F(TtyConsole, AWaitIsWokenWhenATerminalThatFellBehindTakesOutputAgain) {
    int stream[2];
    int slave = -1;
    ASSERT_NO_FATAL_FAILURE(OpenOnSlowTerminal(stream, slave));
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            ConsoleCell(x, y)[0] = static_cast<uint8_t>('A' + (x + y) % 26);
            ConsoleCell(x, y)[1] = static_cast<uint8_t>(x + y);
        }
    }
    ConsoleCell(80, 25)[0] = '#';
    gConsole.present();  // more than the terminal takes: the drawing waits, then falls behind
    pollfd wake{gConsole.inputFd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 0) << "a wake while the terminal takes nothing";
    std::string got;
    char buffer[65536];
    for (int round = 0; round < 200 && got.find('#') == std::string::npos; ++round) {
        for (ssize_t n; (n = recv(stream[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            got.append(buffer, static_cast<size_t>(n));
        }
        // Leave before the poll: once everything is out there may be no further wake, and the wait
        // would run into its timeout.
        if (got.find('#') != std::string::npos) break;
        ASSERT_EQ(poll(&wake, 1, 10000), 1) << "the wait is not told that the terminal takes "
                                               "output again";
        gConsole.present();  // what the door's next wait does first
    }
    EXPECT_NE(got.find('#'), std::string::npos) << "the drawing never went out whole";
    // Reads what is left, so the check below sees a terminal with room. A wake that stayed on
    // would keep the door's wait from ever blocking.
    for (ssize_t n; (n = recv(stream[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    }
    gConsole.present();
    EXPECT_EQ(poll(&wake, 1, 0), 0) << "still woken once the terminal caught up";
    gConsole.close();
    gConsole.close = nullptr;
    close(slave);
    close(stream[0]);
    close(stream[1]);
}

TEST_F(TtyConsole, KeysAreDecodedFromTheRawTerminal) {
    Open();
    EXPECT_GE(gConsole.inputFd(), 0);
    Type(
        "\x1b[20~a\x1b"
        "d\r\x7f");
    // Seven bytes from five keys: F9 as 0 and 0x43, the letter, Alt-D as 0 and 0x20, Enter, and
    // DEL turned into backspace. The s suffix keeps the zeros from ending the string.
    EXPECT_EQ(ReadKeys(7),
              "\0\x43"
              "a\0\x20\r\b"s);
    Type("\x1b");  // a lone Escape comes through once its timeout has passed
    EXPECT_EQ(ReadKeys(1), "\x1b");
}

TEST_F(TtyConsole, CtrlCIsTheBreakKey) {
    Open();
    ConsoleWriteText("Working");
    Type("\x03");
    // The run ends while ReadKeys takes the byte; the exit code comes back through
    // FakeRunUntilExit.
    const int code = FakeRunUntilExit([this] { ReadKeys(1); });
    EXPECT_EQ(code, 255);
    EXPECT_NE(reader_->Take().find("^C"), std::string::npos);
}

TEST_F(TtyConsole, CloseLeavesTheLastScreenAndTheNotesReadable) {
    Open();
    ConsoleWriteText("Last words\r\n\xFE Shown already\r\n");
    // The first note repeats a line already on the screen, and the second is new. After the close
    // each may appear only once.
    ConsoleNoteForAfterEnd("\xFE Shown already\r\n\xFE Only a note\r\n");
    gConsole.present();
    reader_->Take();
    gConsole.close();
    const std::string out = reader_->Take();
    // What was drawn before the last switch out of the alternate screen vanishes with it, so only
    // the text after it counts as readable.
    const size_t normal = out.rfind("\x1b[?1049l");
    ASSERT_NE(normal, std::string::npos) << "left the alternate screen";
    const std::string after = out.substr(normal);
    EXPECT_NE(
        after.find("Last words\r\n\xE2\x96\xA0 Shown already\r\n\xE2\x96\xA0 Only a note\r\n"),
        std::string::npos);
    EXPECT_EQ(after.find("Shown already"), after.rfind("Shown already"));
    EXPECT_NE(SlaveSettings(pty_.slave).c_lflag & ICANON, 0u);
    ConsoleClearAfterEndNotes();
}

TEST_F(TtyConsole, SuspendGivesTheTerminalBackAndResumeRedrawsIt) {
    Open();
    EXPECT_EQ(SlaveSettings(pty_.slave).c_lflag & (ICANON | ECHO), 0u);
    ConsoleWriteText("Before the child");
    gConsole.present();
    reader_->Take();
    gConsole.suspend();
    EXPECT_EQ(SlaveSettings(pty_.slave).c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
    // Drops what suspend wrote, so the text found below must come from resume, which redraws
    // without a present.
    reader_->Take();
    gConsole.resume();
    EXPECT_EQ(SlaveSettings(pty_.slave).c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(reader_->Take().find("Before the child"), std::string::npos);
}

TEST(TtyConsoleCrash, CrashSignalsRestoreTheTerminalAndStillEndTheProgram) {
    // Each signal gets a new pty and a forked child, since the signal has to end the process that
    // owns the console. The parent plays the terminal.
    for (const int sig : {SIGTERM, SIGABRT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Pty pty = OpenPty(25, 80);
        ASSERT_GE(pty.master, 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("DALK_CONSOLE", pty.slave.c_str(), 1);
            // Exit code 3 means the console did not open, and 4 that the signal failed to end the
            // child. _exit skips the exit handlers inherited from the test program.
            if (ConsoleOpen(DoorSettingsRead().console, false) != ConsoleKind::kTerminal) _exit(3);
            ConsoleWriteText("About to go");
            gConsole.present();
            raise(sig);
            _exit(4);
        }
        std::string out;
        int status = 0;
        for (;;) {
            char buffer[4096];
            pollfd p{pty.master, POLLIN, 0};
            // The child is reaped only when nothing is readable, so its last output is collected
            // first. Reading all along also keeps it from blocking on a full pty.
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN) != 0) {
                const ssize_t n = read(pty.master, buffer, sizeof buffer);
                if (n > 0) out.append(buffer, static_cast<size_t>(n));
            } else if (waitpid(child, &status, WNOHANG) == child) {
                break;
            }
        }
        // The child must die of the signal itself, not exit normally after restoring the terminal,
        // so that its parent sees the true cause.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_NE(out.find("About to go"), std::string::npos);
        const termios after = SlaveSettings(pty.slave);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
        EXPECT_GT(out.rfind("\x1b[?1049l"), out.find("About to go"));
        close(pty.master);
    }
}

}  // namespace
