// `dalk --journal DIRECTORY [CALLER]`: the journal of a node's changes.
#pragma once

#include <string>
#include <string_view>

// The lines of the journal text that a caller made (every line when caller is empty; the
// name compared in any letter case), oldest first, as they stand in the file.
std::string DoorJournalLines(std::string_view journal, std::string_view caller);
// Prints DIRECTORY/DALK.LOG, optionally only one caller's lines; returns the exit code.
int DoorJournal(int argc, char** argv);
