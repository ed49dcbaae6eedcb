// The sysop's terminal as the console: the renderer draws the cell buffer, keys are read raw.
#pragma once

// Takes the terminal on the descriptors (both the same for a named tty) and installs it as
// gConsole; false, with gConsole unchanged, when the terminal cannot be set up.
bool ConsoleTtyOpen(int inFd, int outFd);
// Gives the terminal back as it was found, printing nothing (it turned out to be the
// caller's line); gConsole is left for the caller to replace.
void ConsoleTtyRelease();
