// Dual console output on the local screen and the caller's line.
#include "door/screen/door_console.h"

#include "door/line/charset.h"
#include "door/line/serial_port.h"
#include "door/screen/local_ansi.h"
#include "door/screen/status_line.h"
#include "door/session/door_session.h"
#include "platform/console.h"

namespace {

void WriteBoth(std::string_view text) {
    LocalAnsiWrite(text);
    if (DoorCallerOnLine()) ComSendText(text);
}

}  // namespace

void DoorWrite(std::string_view text) {
    if (text.size() > kMaxText) text = text.substr(0, kMaxText);
    ConsoleCheckBreak();
    WriteBoth(text);
}

void DoorWriteLn(std::string_view text) {
    DoorWrite(text);
    const uint8_t a = ConsoleAttribute();
    DoorSetColor(7, 0);
    LocalAnsiWrite("\r\n");
    if (DoorCallerOnLine()) ComSendString("\r\n");
    DoorSetColor(a & 0x0F, a >> 4);
}

std::string AnsiColorString(uint8_t attribute) {
    static constexpr const char* kForeground[8] = {";30", ";34", ";32", ";36",
                                                   ";31", ";35", ";33", ";37"};
    static constexpr const char* kBackground[8] = {";40", ";44", ";42", ";46",
                                                   ";41", ";45", ";43", ";47"};
    std::string s = "\x1b[0";
    if (attribute & 0x80) s += ";5";
    if (attribute & 0x08) s += ";1";
    s += kForeground[attribute & 7];
    s += kBackground[(attribute >> 4) & 7];
    s += 'm';
    return s;
}

void DoorSetColor(int16_t foreground, int16_t background) {
    if (!gSession.ansiGraphics) return;
    const uint8_t attribute = static_cast<uint8_t>(foreground | (background << 4));
    WriteBoth(AnsiColorString(attribute));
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
    if (DoorCallerOnLine()) ComSendText(remote);
}

void DoorFlush() {
    ComFlush();
    if (gConsole.present != nullptr) gConsole.present();
}

void DoorGotoXY(int16_t x, int16_t y) {
    if (!gSession.ansiGraphics) return;
    DoorWrite("\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H");
}
