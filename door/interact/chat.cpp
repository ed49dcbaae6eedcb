// Chat between the sysop and the caller: a split screen with an area for each side, or a
// line chat for callers without ANSI; both screens come back from a copy afterwards.
#include "door/interact/chat.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "door/interact/caller_keys.h"
#include "door/interact/hangup_ansi.h"
#include "door/interact/key_input.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/screen/screen_copy.h"
#include "door/screen/screen_repaint.h"
#include "door/screen/status_line.h"
#include "door/session/door_session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kBlank = ' ';
constexpr uint8_t kDelete = 127;
constexpr char kFrameGlyph = '\xCD';  // double horizontal line
constexpr std::string_view kErase = "\b \b";
constexpr std::string_view kClearScreen = "\x1b[2J";

constexpr int16_t kFrameColour = 14;
constexpr int16_t kTitleColour = 10;
constexpr int16_t kSysopColour = 15;
constexpr int16_t kCallerColour = 11;
constexpr int16_t kLineChatColour = 13;

constexpr int16_t kSysopTop = 1;
constexpr int16_t kFrameRow = 11;
constexpr int16_t kCallerTop = 12;
constexpr int16_t kTitleColumn = 33;
constexpr int16_t kLastTextColumn = 79;  // a row holds 79 typed characters
constexpr int kAreaRows = 10;
constexpr int kKeptRows = 4;  // rows an area keeps when it scrolls
constexpr int kRowBytes = kScreenColumns * 2;
constexpr int32_t kStatusMinute = 60;
constexpr int kEndPauseMs = 1000;

constexpr std::string_view kLineChatEntered = "Chat mode entered..........";
constexpr std::string_view kLineChatEnded = "Chat mode ended..........";

// One side's area of the split screen and where typing goes on in it.
struct ChatArea {
    int16_t top;
    int16_t colour;
    int16_t column;
    int16_t row;
};

enum class ChatSide { kNone, kSysop, kCaller };

struct SplitChat {
    ChatArea sysop{kSysopTop, kSysopColour, 1, kSysopTop};
    ChatArea caller{kCallerTop, kCallerColour, 1, kCallerTop};
    ChatSide lastSide = ChatSide::kNone;
};

void WriteByte(uint8_t c) {
    DoorWrite(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

int16_t AreaTop(int16_t sideColour) {
    return sideColour == kSysopColour ? kSysopTop : kCallerTop;
}

void DrawFrame() {
    WriteByte(kFormFeed);
    // Most terminals of today take the form feed for a line feed; an ANSI caller's screen
    // is cleared by the sequence as well.
    if (gSession.ansiGraphics) DoorWrite(kClearScreen);
    DoorGotoXY(1, kFrameRow);
    DoorSetColor(kFrameColour, 0);
    for (int i = 0; i < kScreenColumns; ++i) WriteByte(static_cast<uint8_t>(kFrameGlyph));
    DoorGotoXY(kTitleColumn, kFrameRow);
    DoorWrite("[");
    DoorSetColor(kTitleColour, 0);
    DoorWrite(" Chat Mode ");
    DoorSetColor(kFrameColour, 0);
    DoorWrite("]");
    DoorGotoXY(1, 1);
    DoorSetColor(kSysopColour, 0);
}

// Starts the next row of an area, scrolling the area when typing has left its last row.
void NewLine(ChatArea& area) {
    ++area.row;
    area.column = 1;
    if (area.row >= area.top + kAreaRows) {
        ChatScrollArea(area.colour);
        area.row = static_cast<int16_t>(area.top + kKeptRows);
    }
    DoorGotoXY(area.column, area.row);
}

// Carries the partial last word of a full row over to the next row with the new key.
void WrapRow(ChatArea& area, uint8_t key) {
    uint8_t line[kRowBytes];
    DoorSaveScreenArea(1, area.row, kScreenColumns, area.row, line);
    std::string text(kLastTextColumn, ' ');
    for (int i = 0; i < kLastTextColumn; ++i) text[i] = static_cast<char>(line[i * 2]);
    const std::string carried = ChatWrapWord(text, key);
    NewLine(area);
    DoorWrite(carried);
    area.column = static_cast<int16_t>(carried.size() + 1);
}

// The rules both sides' keys follow in their own area.
void AreaKey(ChatArea& area, uint8_t key) {
    if (key == kEnter || (key == kBlank && area.column == kLastTextColumn)) {
        NewLine(area);
    } else if (key == kBackspace) {
        if (area.column != 1) {
            DoorWrite(kErase);
            --area.column;
        }
    } else if (area.column <= kLastTextColumn) {
        WriteByte(key);
        ++area.column;
    } else {
        WrapRow(area, key);
    }
}

// Moves typing to a side's area when the other side typed last.
void TakeTurn(SplitChat& chat, ChatSide side) {
    if (chat.lastSide == side) return;
    chat.lastSide = side;
    const ChatArea& area = side == ChatSide::kSysop ? chat.sysop : chat.caller;
    DoorSetColor(area.colour, 0);
    DoorGotoXY(area.column, area.row);
}

// A key that chat shows or acts on: Enter, Backspace and what prints. Any other control
// byte (form feed, ESC, a sequence's start) would move or clear the screens, so neither
// side's reaches them.
bool ChatTakes(uint8_t key) {
    return key == kEnter || key == kBackspace || (key >= kBlank && key != kDelete);
}

// Handles one key of the sysop's; true when it ends chat (Escape).
bool SysopKey(SplitChat& chat, uint8_t key) {
    if (key != kEscape && !ChatTakes(key)) return false;
    TakeTurn(chat, ChatSide::kSysop);
    if (key == kEscape) return true;
    AreaKey(chat.sysop, key);
    return false;
}

// Handles one key of the caller's; his Escape is no key here, his named keys neither.
void CallerTyped(SplitChat& chat, uint8_t key) {
    if (!ChatTakes(key)) return;
    TakeTurn(chat, ChatSide::kCaller);
    AreaKey(chat.caller, key);
}

// Takes the waiting local key as DoorGetKey would (status line, carrier, sysop keys);
// false when it was a sysop key that was acted on. The loop then serves the next key from
// whichever side it comes, where DoorGetKey would wait on and give the caller's next byte
// to the sysop's area.
bool ReadSysopKey(uint8_t& key) {
    UpdateStatusLine(false);
    if (DoorCallerOnLine() && !ComCarrier()) (void)DoorGetKey();  // ends with the carrier message
    key = ReadLocalKey();
    return key != 0;
}

// The split screen: the sysop types in rows 1 to 10, the caller in rows 12 to 21.
void RunSplitScreen() {
    SplitChat chat;
    DrawFrame();
    for (;;) {
        uint8_t key = 0;
        if (ConsoleKeyPressed()) {
            if (ReadSysopKey(key) && SysopKey(chat, key)) return;
        } else if (CallerKeyReady()) {
            CallerTyped(chat, DoorReadKey().byte);
        } else {
            ComWaitLine(CallerKeyTimeout(kWaitForever));
            // A hung-up line stays readable; DoorGetKey's carrier test ends the session
            // rather than letting the loop wake at once forever.
            if (DoorCallerOnLine() && !ComCarrier()) (void)DoorGetKey();
        }
    }
}

// Shows one key of line chat; Escape from the sysop is handled by the caller of this.
void LineChatKey(uint8_t key) {
    if (key == kEnter) {
        DoorWriteLn("");
        DoorWriteLn("");
    } else if (key == kBackspace) {
        // The local screen blanks what a backspace goes back over; a terminal only moves.
        DoorWriteApart("\b", std::string_view(kErase));
    } else if (key == kBlank) {
        WriteByte(key);
    } else {
        ChatPutWrapped(key);
    }
}

// The wait until the status line's next redraw in line chat (more than a minute after the
// last), to the second.
int MsToStatusMinute(int32_t minuteClock) {
    const TimeOfDay t = gClock.timeOfDay();
    const int32_t left = kStatusMinute + 1 - SecondsBetween(minuteClock, SecondsOfDay(t));
    return std::max(left - 1, 0) * 1000 + 1000 - t.hundredths * 10;
}

// Line chat: both sides type into one running text, each key shown as it comes.
void RunLineChat(int32_t minuteClock) {
    DoorSetColor(kLineChatColour, 0);
    DoorWriteLn("");
    DoorWriteLn(kLineChatEntered);
    DoorWriteLn("");
    for (;;) {
        if (DoorCallerOnLine() && !ComCarrier()) ProcessEnd(0);
        const int32_t now = SecondsOfDay(gClock.timeOfDay());
        if (SecondsBetween(minuteClock, now) > kStatusMinute) {
            UpdateStatusLine(false);
            minuteClock = now;
        }
        bool typed = false;
        if (ConsoleKeyPressed()) {
            typed = true;
            DoorSetColor(kSysopColour, 0);
            const uint8_t key = ReadLocalKey();
            if (key == kEscape) return;
            if (ChatTakes(key)) LineChatKey(key);
        }
        if (CallerKeyReady()) {
            typed = true;
            const uint8_t key = CallerKeyRead().byte;
            if (ChatTakes(key)) {
                DoorSetColor(kCallerColour, 0);
                LineChatKey(key);
            }
        }
        if (!typed) ComWaitLine(CallerKeyTimeout(MsToStatusMinute(minuteClock)));
    }
}

void ShowLineChatEnd() {
    DoorSetColor(kLineChatColour, 0);
    DoorWriteLn("");
    DoorWriteLn(kLineChatEnded);
    ComFlush();
    if (gConsole.present != nullptr) gConsole.present();
    gClock.sleepMs(kEndPauseMs);
}

}  // namespace

// Takes both screens over for a talk with the caller until the sysop presses Escape, then
// gives them back as they were.
void RunChat() {
    gSession.chatActive = true;
    const int32_t minuteClock = SecondsOfDay(gClock.timeOfDay());
    const int16_t column = static_cast<int16_t>(ConsoleWhereX());
    const int16_t row = static_cast<int16_t>(ConsoleWhereY());
    const int16_t foreground = DoorGetForeground();
    const int16_t background = DoorGetBackground();
    uint8_t copy[kScreenBytes];
    DoorSaveScreenArea(1, 1, kScreenColumns, kScreenRows, copy);

    const bool split = gSession.ansiGraphics || DoorDetectAnsi();
    if (split) {
        RunSplitScreen();
    } else {
        RunLineChat(minuteClock);
    }

    gSession.chatActive = false;
    if (!split) ShowLineChatEnd();
    RepaintFromCopy(copy, column, row, foreground, background);
}

// Moves the last four rows of a side's area to its top, in the side's colour, and blanks
// the rest of the area.
void ChatScrollArea(int16_t sideColour) {
    const int16_t top = AreaTop(sideColour);
    uint8_t kept[kKeptRows * kRowBytes];
    DoorSaveScreenArea(1, static_cast<int16_t>(top + kAreaRows - kKeptRows), kScreenColumns,
                       static_cast<int16_t>(top + kAreaRows - 1), kept);
    DoorGotoXY(1, top);
    for (int i = 0; i < kAreaRows; ++i) DoorWriteLn("\x1b[K");
    DoorGotoXY(1, top);
    DoorSetColor(sideColour, 0);
    for (int i = 0; i < kKeptRows * kScreenColumns; ++i) WriteByte(kept[i * 2]);
}

// Erases the partial last word of a full row from the screen and gives back the text that
// carries over: that word followed by the key (nothing for a blank).
std::string ChatWrapWord(const std::string& rowText, uint8_t key) {
    if (key == kBlank) return {};
    const size_t blank = rowText.rfind(' ');
    if (blank == std::string::npos) {
        DoorWriteLn("");
        return std::string(1, static_cast<char>(key));
    }
    for (size_t i = blank; i < rowText.size(); ++i) DoorWrite(kErase);
    return rowText.substr(blank + 1) + static_cast<char>(key);
}

// Writes one character of line chat, moving a word that would break at column 80 to the
// next line.
void ChatPutWrapped(uint8_t key) {
    if (ConsoleWhereX() != kScreenColumns) {
        WriteByte(key);
        return;
    }
    uint8_t line[kLastTextColumn * 2];
    DoorSaveScreenArea(1, static_cast<int16_t>(gScreen.cursorY), kLastTextColumn,
                       static_cast<int16_t>(gScreen.cursorY), line);
    int blank = kLastTextColumn;
    while (blank >= 2 && line[(blank - 1) * 2] != kBlank) --blank;
    if (blank < 2) {
        WriteByte(key);
        return;
    }
    for (int i = blank; i < kLastTextColumn; ++i) DoorWrite(kErase);
    DoorWriteLn(" ");
    for (int x = blank + 1; x <= kLastTextColumn; ++x) WriteByte(line[(x - 1) * 2]);
    WriteByte(key);
}
