// The command-line extras of the dalk program: --check, --help and --version.
#pragma once

#include <string>
#include <vector>

// What a check found that would stop the door or break part of it, each with its reason.
struct CheckProblems {
    std::vector<std::string> problems;
};

// The checks of a layer above the door (the program's own files): prints what it found and
// adds what is wrong.
using DoorCheckMore = void (*)(CheckProblems& found);

// Reads the configuration and the drop file as a start would, without opening the line or
// asking for a name, prints what was read and the line that would be used, and tries what
// the start needs without changing anything: the node directory writable, the caller's
// line openable by this user (looked at, not opened: no modem line changes), then the
// checks of more. argv is a door command line (argv[1] the configuration file, argv[2] "/L"
// or an IRQ). "The door would start." and 0 only when every check holds; otherwise each
// problem with its reason, and 1.
int DoorCheck(int argc, char** argv, DoorCheckMore more = nullptr);

// Handles "--help", "--version" and "--check CONFIG [/L|IRQ]": returns the exit code after
// printing, or -1 when argv is an ordinary door command line.
int DoorCommandLineExtras(int argc, char** argv, DoorCheckMore more = nullptr);
