// Ending the program and running child programs.
#pragma once

#include <string>
#include <vector>

struct Process {
    // Leaves the program with the exit code (tests: unwinds to the test).
    void (*exit)(int code);
    // Runs a program directly (no shell) with its arguments and waits for it; the given
    // descriptors become its standard input and output (-1: inherit). Returns its exit
    // status, or -1 when it could not be started.
    int (*run)(const std::string& path, const std::vector<std::string>& args, int stdinFd,
               int stdoutFd);
    // Runs the command interpreter on the sysop's terminal (the watcher's, when the key that
    // asked for it came from a watcher) and waits for it.
    int (*runShell)(const std::string& shell);
};
extern Process gProcess;

// The function that must run exactly once at every end of the program (the door shutdown).
void ProcessSetShutdown(void (*shutdown)());
// Runs the shutdown once, closes the console and ends the program with the code.
[[noreturn]] void ProcessEnd(int code);
// True once ProcessEnd has started (the shutdown is running or has run).
bool ProcessEnding();
// Forgets that the program was ending (tests run many sessions in one process).
void ProcessReset();
