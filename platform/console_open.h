// The choice of the sysop's console at start-up: a terminal, or none (headless).
#pragma once

#include <string>
#include <string_view>

#include "platform/line_setting.h"

enum class ConsoleKind { kTerminal, kHeadless };

// The choice of the console, done by the platform (Linux: platform/linux/console_open.cpp)
// and installed by PlatformInstall.
struct ConsoleChoice {
    ConsoleKind (*open)(const std::string& device, bool stdioIsCallerLine);
    const std::string& (*description)();
    int (*terminalFd)();
    bool (*chosen)();
    bool (*isOwnStdio)();
    bool (*wouldBeOwnStdio)(const std::string& device);
    void (*headlessInstall)(bool stderrIsCallerLine);
    bool (*isLine)(const LineSetting& line);
    void (*stepAside)();
    void (*tellSysop)(std::string_view text);
    void (*writeTerminal)(std::string_view bytes);
};
extern ConsoleChoice gConsoleChoice;

// Chooses the console once, blanks its screen and installs it as gConsole: the tty named by
// device (the DALK_CONSOLE setting; empty: none); else standard input and output when both
// are terminals and not the caller's line; else headless, where the keyboard never has a
// key. SIGINT becomes the break key either way.
inline ConsoleKind ConsoleOpen(const std::string& device, bool stdioIsCallerLine) {
    return gConsoleChoice.open(device, stdioIsCallerLine);
}

// Which console was chosen and why (for --check).
inline const std::string& ConsoleDescription() {
    return gConsoleChoice.description();
}
// The descriptor of the sysop's terminal (for a shell run on it), or -1 when headless.
inline int ConsoleTerminalFd() {
    return gConsoleChoice.terminalFd();
}
// True once ConsoleOpen has chosen the console (not a test's double).
inline bool ConsoleChosen() {
    return gConsoleChoice.chosen();
}
// The console chosen is the door's own standard input and output terminal.
inline bool ConsoleIsOwnStdio() {
    return gConsoleChoice.isOwnStdio();
}
// ConsoleOpen(device, ...) would choose the door's own standard input and output terminal
// (no device named, both terminals), were they not the caller's line.
inline bool ConsoleWouldBeOwnStdio(const std::string& device) {
    return gConsoleChoice.wouldBeOwnStdio(device);
}

// Installs the headless console; notes for after the end go to standard error unless the
// flag says that standard error is the caller's line.
inline void ConsoleHeadlessInstall(bool stderrIsCallerLine) {
    gConsoleChoice.headlessInstall(stderrIsCallerLine);
}

// True when the console is a terminal and the line names that same terminal.
inline bool ConsoleIsLine(const LineSetting& line) {
    return gConsoleChoice.isLine(line);
}
// The caller's line is the console's terminal: give the terminal up quietly and go on
// headless, so that no byte of the caller's ever reaches the sysop keys or the shell.
inline void ConsoleStepAside() {
    gConsoleChoice.stepAside();
}

// Tells the sysop something now: on the console's screen, and on standard error as well
// when the door runs headless (unless standard error is the caller's line).
inline void ConsoleTellSysop(std::string_view text) {
    gConsoleChoice.tellSysop(text);
}
// Writes bytes straight to the sysop's terminal, past the screen buffer (the normal screen
// a shell runs on); nothing when headless.
inline void ConsoleWriteTerminal(std::string_view bytes) {
    gConsoleChoice.writeTerminal(bytes);
}
