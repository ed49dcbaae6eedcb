// Ending the program and running child programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The byte work of a run relayed through the door, done by the line layer: what the
// caller sent becomes the program's input, what the program wrote becomes the caller's.
struct LineRelay {
    // Takes the line's own commands out of received bytes in place and returns how many
    // data bytes are left; answers for the caller are appended to replies.
    int (*fromCaller)(uint8_t* bytes, int count, std::string& replies);
    // Appends the program's bytes as the line must carry them.
    void (*toCaller)(const uint8_t* bytes, int count, std::string& out);
};

struct Process {
    // Leaves the program with the exit code (tests: unwinds to the test).
    void (*exit)(int code);
    // Runs a program directly (no shell) with its arguments and waits for it; the given
    // descriptors become its standard input and output (-1: inherit). Returns its exit
    // status, or -1 when it could not be started.
    int (*run)(const std::string& path, const std::vector<std::string>& args, int stdinFd,
               int stdoutFd);
    // Runs a program on the open caller's line and waits for it. Without a relay the
    // line's descriptors are its standard input and output; with one it runs on pipes and
    // the door passes the bytes both ways through the relay. A hang-up while it runs
    // (SIGHUP, the carrier gone), a caller who takes nothing of its output for a minute,
    // and the end of the time limit (milliseconds from now, -1 none) end it: SIGHUP, then
    // SIGKILL after 2 s. Returns its exit status, or -1 when it could not be started.
    int (*runOnLine)(const std::string& path, const std::vector<std::string>& args,
                     const LineRelay* relay, int64_t timeLimitMs);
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
