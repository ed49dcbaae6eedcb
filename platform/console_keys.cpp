// The local keyboard queue, the break key and the notes kept for after the end.
#include <cstdint>
#include <deque>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace {

// Keeps typed bytes in one queue, each tagged with its origin, and hands them out one at a time.
// Both the key test and the blocking read pump the console device, then act on a pending break,
// then look at the queue, so a break goes ahead of keys already typed. Line input is built on that
// read.
struct QueuedKey {
    uint8_t byte;
    KeyOrigin origin;
};
std::deque<QueuedKey> gKeys;
KeyOrigin gLastOrigin = KeyOrigin::kLocal;
bool gBreakPending = false;
bool gBreakKeyOn = true;
std::string gAfterEnd;

void PumpKeys() {
    if (gConsole.pumpKeys != nullptr) gConsole.pumpKeys();
}

}  // namespace

void ConsoleQueueKey(uint8_t byte, KeyOrigin origin) {
    gKeys.push_back(QueuedKey{byte, origin});
}

// Takes two entries, 0 and then the scan code, so a reader that gets 0 must read once more.
void ConsoleQueueExtendedKey(uint8_t scanCode, KeyOrigin origin) {
    gKeys.push_back(QueuedKey{0, origin});
    gKeys.push_back(QueuedKey{scanCode, origin});
}

KeyOrigin ConsoleLastKeyOrigin() {
    return gLastOrigin;
}

bool ConsoleKeyPressed() {
    PumpKeys();
    ConsoleCheckBreak();
    return !gKeys.empty();
}

// Does not pump first, and counts an extended key as two.
size_t ConsoleQueuedKeys() {
    return gKeys.size();
}

uint8_t ConsoleReadKey() {
    for (;;) {
        PumpKeys();
        ConsoleCheckBreak();
        if (!gKeys.empty()) {
            const QueuedKey key = gKeys.front();
            gKeys.pop_front();
            gLastOrigin = key.origin;
            return key.byte;
        }
        PlatformWaitConsole(kWaitForever);
    }
}

void ConsoleClearKeys() {
    gKeys.clear();
    gLastOrigin = KeyOrigin::kLocal;
    gBreakPending = false;
}

bool ConsoleReadLine(std::string& line, int maxLength) {
    line.clear();
    for (;;) {
        // Without an input descriptor, an empty queue returns false instead of waiting; line keeps
        // what was typed so far.
        if (gConsole.inputFd == nullptr || gConsole.inputFd() < 0) {
            PumpKeys();
            if (gKeys.empty()) return false;
        }
        const uint8_t c = ConsoleReadKey();
        if (c == 0) {
            ConsoleReadKey();  // the scan code of a two-byte key; no meaning here
        } else if (c == '\r' || c == '\n') {
            ConsoleWriteText("\r\n");
            return true;
        } else if (c == 8 || c == 127) {
            if (!line.empty()) {
                line.pop_back();
                ConsoleWriteText("\b \b");
            }
        } else if (c >= 32 && static_cast<int>(line.size()) < maxLength) {
            // With maxLength 3, a fourth character is neither stored nor echoed, but backspace and
            // Enter still work.
            line.push_back(static_cast<char>(c));
            ConsoleWriteByte(c);
        }
    }
}

void ConsoleNoteForAfterEnd(std::string_view text) {
    gAfterEnd.append(text);
}
const std::string& ConsoleAfterEndNotes() {
    return gAfterEnd;
}

void ConsoleRaiseBreak() {
    // A break raised while the key is off is dropped, not held for later.
    if (gBreakKeyOn) gBreakPending = true;
}

void ConsoleSetBreakKey(bool on) {
    gBreakKeyOn = on;
    if (!on) gBreakPending = false;
}

void ConsoleCheckBreak() {
    if (!gBreakPending || ProcessEnding()) return;
    // Cleared first, so a check reached again during the calls below finds nothing pending.
    gBreakPending = false;
    ConsoleWriteText("^C\r\n");
    ProcessEnd(255);
}
void ConsoleClearAfterEndNotes() {
    gAfterEnd.clear();
}
