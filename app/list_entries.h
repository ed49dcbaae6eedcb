// The numbered list of boards on screen.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/bbs_table.h"

// One list line for the record in the buffer; the number is right-aligned in numberWidth
// characters (3 for tables of up to 999 boards).
std::string FormatListLine(BbsTable& table, int numberWidth);
// The width of the number column for a table of that many records: 3, or more when the
// largest record number needs more digits.
int ListNumberWidth(int32_t recordCount);
// The list's first heading line, its titles over a number column of that width.
std::string ListHeadingLine(int numberWidth);

// The boards a list showed, by record number: what the caller saw when he picks one.
using ShownEntries = std::map<int32_t, BbsEntry>;

// Writes the heading and one line per live record (records marked deleted are left out;
// the numbers stay the record numbers), pausing every 24 lines with "More (Y/n):"; the
// table must be open. "N" at the prompt stops the list and leaves the prompt shown. The
// table is closed while the caller answers and opened again after; the list goes on from
// the same record number. Each board shown goes into `shown` when given. False when the
// table failed (its errors say why).
bool ListEntries(BbsTable& table, ShownEntries* shown = nullptr);
// Opens the table, lists it and closes it again; on a failure the report is shown instead
// and the result is false.
bool ShowListOrReport(BbsTable& table, ShownEntries* shown = nullptr);
// The list of boards for the menu: clears the screen, lists, and pauses.
void BrowseList(BbsTable& table);
