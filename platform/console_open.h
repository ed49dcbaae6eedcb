// The choice of the sysop's console at start-up: a terminal, or none (headless).
#pragma once

#include <string>
#include <string_view>

#include "platform/line_setting.h"

enum class ConsoleKind { kTerminal, kHeadless };

// Chooses the console once, blanks its screen and installs it as gConsole: the tty that
// DALK_CONSOLE names; else standard input and output when both are terminals and not the caller's
// line; else headless, where the keyboard never has a key. SIGINT becomes the break key either way.
ConsoleKind ConsoleOpen(bool stdioIsCallerLine);

// Which console was chosen and why (for --check).
const std::string& ConsoleDescription();
// The descriptor of the sysop's terminal (for a shell run on it), or -1 when headless.
int ConsoleTerminalFd();
// True once ConsoleOpen has chosen the console (not a test's double).
bool ConsoleChosen();
// The console chosen is the door's own standard input and output terminal.
bool ConsoleIsOwnStdio();
// ConsoleOpen would choose the door's own standard input and output terminal (no
// DALK_CONSOLE, both terminals), were they not the caller's line.
bool ConsoleWouldBeOwnStdio();

// Installs the headless console; notes for after the end go to standard error unless the
// flag says that standard error is the caller's line.
void ConsoleHeadlessInstall(bool stderrIsCallerLine);

// True when the console is a terminal and the line names that same terminal.
bool ConsoleIsLine(const LineSetting& line);
// The caller's line is the console's terminal: give the terminal up quietly and go on
// headless, so that no byte of the caller's ever reaches the sysop keys or the shell.
void ConsoleStepAside();

// Tells the sysop something now: on the console's screen, and on standard error as well
// when the door runs headless (unless standard error is the caller's line).
void ConsoleTellSysop(std::string_view text);
