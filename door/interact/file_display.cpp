// Shows a text or ANSI screen file on both screens, optionally page by page.
#include "door/interact/file_display.h"

#include <string>

#include "door/interact/key_input.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/runtime_error.h"
#include "platform/text_reader.h"

namespace {

// Writes a file out line by line and, when paged, hands control to the page prompt after each full
// page until told not to ask. The answer comes back as a value, so the prompt knows nothing of the
// file and can be used alone.
constexpr std::string_view kPagePrompt = "<S>top, <N>onstop, <ENTER> to continue";
constexpr int16_t kPromptColour = 15;  // white on black

}  // namespace

PageAnswer DoorAskAtPageEnd() {
    const int16_t foreground = DoorGetForeground();
    const int16_t background = DoorGetBackground();
    DoorSetColor(kPromptColour, 0);
    DoorWrite(kPagePrompt);
    // Set back before the wait, so that the early return on S leaves the right colour too.
    DoorSetColor(foreground, background);
    PageAnswer answer;
    for (;;) {
        // DoorGetKey would pass over PgDn, which arrives as byte 0 with a scan code.
        const DoorKey key = DoorReadKey();
        if (key.byte == 's' || key.byte == 'S') return PageAnswer::kStop;
        if (key.byte == 'n' || key.byte == 'N') {
            answer = PageAnswer::kNonstop;
            break;
        }
        if (key.byte == '\r' || key.scanCode == kScanPgDn) {
            answer = PageAnswer::kContinue;
            break;
        }
    }
    // Other keys are not echoed, so the cursor still stands just after the prompt.
    DoorEraseBack(static_cast<int>(kPagePrompt.size()));
    return answer;
}

void DoorShowFile(std::string_view fileName, bool paged) {
    TextReader file;
    if (!TextReaderOpen(file, FilesDosToUnix(fileName))) return;
    int lines = 0;
    bool nonstop = false;
    std::string line;
    do {
        (void)TextReaderLine(file, line, kMaxText);
        // A failed read of a screen file that did open ends the program.
        if (file.failed) RuntimeError(kRuntimeDiskRead, fileName);
        DoorWriteLn(line);
        if (paged && ++lines == kDoorPageLines && !nonstop) {
            lines = 0;
            const PageAnswer answer = DoorAskAtPageEnd();
            if (answer == PageAnswer::kStop) return;
            if (answer == PageAnswer::kNonstop) nonstop = true;
        }
    } while (TextReaderPeek(file) >= 0);
    // A negative peek ends the loop; this tells a failed read from the file's end.
    if (file.failed) RuntimeError(kRuntimeDiskRead, fileName);
}
