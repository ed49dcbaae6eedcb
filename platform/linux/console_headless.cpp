// The console with no terminal: the buffer works, the keyboard never has a key.
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/console_last_screen.h"
#include "platform/console_open.h"
#include "platform/linux/console_headless.h"
#include "platform/linux/console_signals.h"

namespace {

bool gStderrIsCallerLine = false;
bool gHeadlessInstalled = false;  // the headless console was chosen (not a test's double)

void HeadlessPump() {
    if (ConsoleSignalsTakeBreak()) ConsoleRaiseBreak();
}
int HeadlessInputFd() {
    return -1;
}
void HeadlessNothing() {}

// Notes for after the end go to standard error unless that is the caller's line.
void HeadlessClose() {
    const std::string& notes = ConsoleAfterEndNotes();
    if (notes.empty() || gStderrIsCallerLine) return;
    std::string text = ConsoleTerminalText(notes, true, "\n");
    if (text.back() != '\n') text.push_back('\n');
    (void)!write(2, text.data(), text.size());
}

}  // namespace

void LinuxConsoleHeadlessDefault() {
    gConsole = ConsoleDevice{HeadlessPump,    HeadlessInputFd, HeadlessNothing,
                             HeadlessNothing, HeadlessNothing, HeadlessClose};
}

void LinuxConsoleHeadlessInstall(bool stderrIsCallerLine) {
    gStderrIsCallerLine = stderrIsCallerLine;
    gHeadlessInstalled = true;
    LinuxConsoleHeadlessDefault();
}

void LinuxConsoleTellSysop(std::string_view text) {
    ConsoleWriteText(text);
    if (!gHeadlessInstalled || gStderrIsCallerLine || ConsoleTerminalFd() >= 0) return;
    std::string out = ConsoleTerminalText(text, true, "\n");
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    (void)!write(2, out.data(), out.size());
}
