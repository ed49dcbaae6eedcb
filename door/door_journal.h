// `dalk --journal DIRECTORY [CALLER]`: the journal of a node's changes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The journal as it is printed, fed the file a piece at a time so that memory stays flat
// whatever its size. A line is printed with every control byte, and every byte that is no
// part of a printable UTF-8 character, written as \xNN, so that nothing in the file reaches
// the terminal as a command. Lines that are no journal line are counted in unreadable;
// without a caller they are printed too, with a caller they cannot match and are left out.
struct JournalPrinter {
    std::string caller;     // empty: every line; else only that caller's (any letter case)
    std::string line;       // the line read so far
    bool overlong = false;  // the line so far is longer than any the door writes
    size_t unreadable = 0;
    std::string out;  // printed text, for the caller of JournalPrinterTake to write and clear
};

// Takes the next piece of the file.
void JournalPrinterTake(JournalPrinter& printer, std::string_view piece);
// Takes the end of the file: a last line without its line end is printed as a line.
void JournalPrinterEnd(JournalPrinter& printer);
// A line as it is printed: control bytes and bytes that are no printable UTF-8 as \xNN.
std::string JournalShownLine(std::string_view line);

// The lines of the journal text that a caller made (every line when caller is empty), as
// JournalPrinter prints them; the count of lines that are no journal line in unreadable.
std::string DoorJournalLines(std::string_view journal, std::string_view caller,
                             size_t* unreadable = nullptr);
// Prints DIRECTORY/DALK.LOG, optionally only one caller's lines; returns the exit code.
int DoorJournal(int argc, char** argv);
