// The report of a failed table action, shown once the table is closed again.
#pragma once

#include "app/bbs_table.h"

// What the failed action was doing: reading the list, or changing it.
enum class TableAction { Read, Change };

constexpr const char* kListUnavailable = "Sorry, the list cannot be used right now.";
constexpr const char* kChangeNotSaved = "Sorry, your change was not saved.";

// Closes the table when it is still open (so that no other node waits on its lock), gives
// the sysop the table layer's report (the console, or standard error when headless), tells
// the caller that the list cannot be used right now or that his change was not saved, and
// waits for a key in the door's own wait (carrier and time limits hold).
void ReportTableFailure(BbsTable& table, TableAction action);
