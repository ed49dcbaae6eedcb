// The text export of the list, DALK.TXT, and its display on screen.
#pragma once

#include "app/app_state.h"
#include "app/bbs_table.h"

constexpr const char* kExportFile = "DALK.TXT";

// Writes the whole table to DALK.TXT in record order, replacing any old file. A file that
// cannot be written ends the program with a run-time error; a table that cannot be read
// gives false (the reason in its errors) and leaves DALK.TXT as it was.
[[nodiscard]] bool WriteExportFile(BbsTable& table);

// Shows DALK.TXT paged (menu "1"/"L"), writing it first when this run has not yet done so.
void ShowExportFile(BbsTable& table, AppState& app);

// Writes DALK.TXT once per run: the first action that needs it writes it. False, after the
// report, when the table could not be read.
bool EnsureExportFile(BbsTable& table, AppState& app);
