// The console with no terminal: the buffer works, the keyboard never has a key.
#include <cstdio>
#include <unistd.h>

#include "platform/console.h"

namespace {

void HeadlessPump() {}
int HeadlessInputFd() { return -1; }
void HeadlessPresent() {}
void HeadlessSuspend() {}
void HeadlessResume() {}

// Notes for after the end go to standard error unless that is the caller's line.
void HeadlessClose() {
    const std::string& notes = ConsoleAfterEndNotes();
    if (!notes.empty() && isatty(2) == 0) {
        (void)!write(2, notes.data(), notes.size());
    }
}

}  // namespace

ConsoleDevice gConsole = {HeadlessPump,    HeadlessInputFd, HeadlessPresent,
                          HeadlessSuspend, HeadlessResume,  HeadlessClose};
