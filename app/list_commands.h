// The sysop's commands on a node's list, run beside the door under the same locks, index
// upkeep and journal: --export, --import, --verify, --reindex and --pack.
#pragma once

// Runs the command of argv[1] when it is one of these, and gives its exit code; -1 when
// argv is no such command line.
int ListCommand(int argc, char** argv);
