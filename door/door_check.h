// The command-line extras of the dalk program: --check, --help and --version.
#pragma once

// Reads the configuration and the drop file as a start would, without opening the line or
// asking for a name, and prints what was read and the line that would be used. argv is a
// door command line (argv[1] the configuration file, argv[2] "/L" or an IRQ). Returns 0
// when the door would start; a failure prints its message and ends the program with 1.
int DoorCheck(int argc, char** argv);

// Handles "--help", "--version" and "--check CONFIG [/L|IRQ]": returns the exit code after
// printing, or -1 when argv is an ordinary door command line.
int DoorCommandLineExtras(int argc, char** argv);
