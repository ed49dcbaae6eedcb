// Starting, waiting for and ending child programs on Linux.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/process.h"

// Starts the program directly with the descriptors as its standard input and output (-1:
// inherit) and nothing else of the door's open in it; -1 when it could not be started.
pid_t ProcessSpawn(const std::string& path, const std::vector<std::string>& args, int stdinFd,
                   int stdoutFd);
// Waits for the child, through signals; its exit status, 128 + the signal when killed.
int ProcessWaitChild(pid_t pid);
// A descriptor that becomes readable when the child ends (-1 when the kernel has none).
int ProcessChildFd(pid_t pid);
// True once the child has ended; its status is then in status.
bool ProcessChildEnded(pid_t pid, int& status);
// Ends the child: SIGHUP, then SIGKILL when it has not ended 2 s later; its status.
int ProcessEndChild(pid_t pid, int childFd);
// The run of a program on the caller's line (process_relay.cpp).
int LinuxRunOnLine(const std::string& path, const std::vector<std::string>& args,
                   const LineRelay* relay, int64_t timeLimitMs);
