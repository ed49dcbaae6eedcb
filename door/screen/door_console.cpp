// Dual console output on the local screen and the caller's line. The local screen gets
// every colour code in full; the caller gets a colour only when a text needs it, and only
// what changes (door/screen/caller_screen.h).
#include "door/screen/door_console.h"

#include "door/line/charset.h"
#include "door/line/serial_port.h"
#include "door/screen/caller_screen.h"
#include "door/screen/local_ansi.h"
#include "door/screen/status_line.h"
#include "door/session/door_session.h"
#include "platform/console.h"

namespace {

constexpr uint8_t kLineEndColour = 0x07;  // light grey on black

// The colour the door's output asks for on the caller's side, sent before the next text;
// -1 while the caller's terminal is to keep what it has.
int gWanted = -1;

// A colour asked for while the caller had ANSI never reaches him once the probe found he
// has none.
void SendWantedColour() {
    if (gWanted < 0 || !gSession.ansiGraphics) return;
    const std::string change =
        CallerColourChange(gCallerScreen.look, static_cast<uint8_t>(gWanted));
    if (change.empty()) return;
    ComSendString(change);
    gCallerScreen.look = gWanted;
}

// True when the text is blanks alone: a blank shows nothing of the colour but its
// background.
bool BlanksOnly(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

void SendToCaller(std::string_view text) {
    if (!DoorCallerOnLine() || text.empty()) return;
    const int look = gCallerScreen.look;
    if (!(BlanksOnly(text) && look >= 0 && gWanted >= 0 && ((look ^ gWanted) & 0x70) == 0)) {
        SendWantedColour();
    }
    ComSendText(text);
    CallerScreenSent(text);
    // A text that brought its own colours leaves the caller's terminal with them.
    if (gCallerScreen.look < 0) gWanted = -1;
}

// A line end on the caller's side, in a black background when the colour is known (a
// terminal may fill a row that scrolls in with the current background).
void SendLineEnd() {
    if (!DoorCallerOnLine()) return;
    const int look = gCallerScreen.look;
    if (gSession.ansiGraphics && look >= 0 && ((look >> 4) & 7) != 0) {
        const uint8_t keepForeground = static_cast<uint8_t>(look & 0x8F);
        const std::string a = CallerColourChange(look, keepForeground);
        const std::string b = CallerColourChange(look, kLineEndColour);
        ComSendString(a.size() <= b.size() ? a : b);
        gCallerScreen.look = a.size() <= b.size() ? keepForeground : kLineEndColour;
    }
    ComSendString("\r\n");
    CallerScreenLineEnd();
}

}  // namespace

void DoorWrite(std::string_view text) {
    if (text.size() > kMaxText) text = text.substr(0, kMaxText);
    ConsoleCheckBreak();
    LocalAnsiWrite(text);
    SendToCaller(text);
}

void DoorWriteLn(std::string_view text) {
    if (text.size() > kMaxText) text = text.substr(0, kMaxText);
    ConsoleCheckBreak();
    LocalAnsiWrite(text);
    SendToCaller(CallerTrimLine(text, gWanted >= 0 ? gWanted : gCallerScreen.look));
    // The local line end is written in light grey on black, the colour coming back after.
    const uint8_t a = ConsoleAttribute();
    if (gSession.ansiGraphics) LocalAnsiWrite(AnsiColorString(kLineEndColour));
    LocalAnsiWrite("\r\n");
    if (gSession.ansiGraphics) LocalAnsiWrite(AnsiColorString(a));
    SendLineEnd();
}

void DoorSetColor(int16_t foreground, int16_t background) {
    if (!gSession.ansiGraphics) return;
    const uint8_t attribute = static_cast<uint8_t>(foreground | (background << 4));
    LocalAnsiWrite(AnsiColorString(attribute));
    gWanted = attribute;
}

int16_t DoorGetForeground() {
    return ConsoleAttribute() & 0x0F;
}
int16_t DoorGetBackground() {
    return ConsoleAttribute() >> 4;
}

void DoorClearScreen() {
    if (gSession.ansiGraphics) {
        // ANSI.SYS-style terminals home the cursor on ESC[2J; VT100-style ones (most
        // Linux terminals) do not, so the home is sent as well.
        DoorWrite("\x1b[2J\x1b[H");
    } else {
        DoorWrite("\x0c");
    }
    UpdateStatusLine(false);
}

void DoorWriteApart(std::string_view local, std::string_view remote) {
    ConsoleCheckBreak();
    LocalAnsiWrite(local);
    SendToCaller(remote);
}

void DoorEraseBack(int n) {
    ConsoleCheckBreak();
    for (int i = 0; i < n; ++i) LocalAnsiWrite("\b \b");
    if (!DoorCallerOnLine() || n <= 0) return;
    SendWantedColour();
    if (gSession.ansiGraphics) {
        ComSendString(CallerEraseBack(n));
        return;
    }
    for (int i = 0; i < n; ++i) ComSendString("\b \b");
    CallerScreenSent("\b");
}

void DoorSendColour() {
    if (DoorCallerOnLine()) SendWantedColour();
}

void DoorForgetCallerScreen() {
    CallerScreenForget();
    gWanted = -1;
}

void DoorFlush() {
    ComFlush();
    if (gConsole.present != nullptr) gConsole.present();
}

void DoorGotoXY(int16_t x, int16_t y) {
    if (!gSession.ansiGraphics) return;
    DoorWrite("\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H");
}
