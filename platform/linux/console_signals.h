// Signals around the sysop's terminal: SIGINT as the break key, and crash signals that
// give the terminal back before the program dies.
#pragma once

#include <termios.h>

#include <string_view>

// SIGINT from now on raises the break key at the next key look-up.
void ConsoleSignalsCatchBreak();
// True once for every SIGINT since the last call.
bool ConsoleSignalsTakeBreak();
// True once for every change of the terminal's size since the last call.
bool ConsoleSignalsTakeResize();
// A descriptor that polls readable from a change of the terminal's size until
// ConsoleSignalsTakeResize takes it; -1 when none could be made.
int ConsoleSignalsResizeFd();
// Until released, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGTERM and SIGQUIT restore the saved
// settings of the terminal on fd, write the reset sequence and end the program by the
// signal; SIGWINCH is noted for ConsoleSignalsTakeResize. Installed before the terminal
// library starts, so that it keeps its own handlers out.
void ConsoleSignalsGuardTerminal(int fd, const termios& saved);
// The bytes that put the terminal back to normal (attributes, cursor, normal screen).
void ConsoleSignalsSetReset(std::string_view reset);
void ConsoleSignalsReleaseTerminal();
