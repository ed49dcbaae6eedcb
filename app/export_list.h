// The text export of the list, DALK.TXT, and its display on screen.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "app/bbs_table.h"
#include "app/list_format.h"

constexpr const char* kExportFile = "DALK.TXT";

// Where a walk through the export's lines stands: in the head, in the nine lines of the
// board in the table's buffer (record recNo), at the end line, or past it.
struct ExportCursor {
    enum class Part { Head, Board, End, Done };
    Part part = Part::Head;
    int line = 0;  // within the head or the board
    int32_t recNo = 0;
    bool placed = false;  // the places of the fields in the table were looked up
    ListPlaces places;
};

// The next line of the export for an open table, moving through the table as it goes;
// false past the end line, or when the table failed (its errors say why).
bool NextExportLine(BbsTable& table, ExportCursor& cursor, std::string& line);

// Writes the whole table to DALK.TXT in record order under the table's shared lock: into a
// new file beside it, renamed over the old one when complete, so that a caller downloading
// and another node exporting never see a torn file. A file that cannot be written ends the
// program with a run-time error (the old DALK.TXT stays); a table that cannot be read gives
// false (the reason in its errors) and leaves DALK.TXT as it was.
[[nodiscard]] bool WriteExportFile(BbsTable& table);

// Shows the export on screen paged (menu "1"/"L"), read from the table as it goes, with the
// file display's page prompt; the table is closed while the caller answers it. The lines are
// those DALK.TXT holds; the file itself is not written.
void ShowExportFile(BbsTable& table, AppState& app);

// Writes DALK.TXT once per run: the first action that needs it writes it. False, after the
// report, when the table could not be read.
bool EnsureExportFile(BbsTable& table, AppState& app);
