// DALK.TXT: a DOS text file (CR LF line ends, no end-of-file character) of the whole list.
//
//   line            content
//   1               "File: DALK.TXT"
//   2               "Contents: List of Bulletin Board Systems"
//   3               79 "-"
//   per entry, 8    NAME, LOCATION, MAXBAUD, SYSOP, MDM_EQUIP, PHONE_NR, OTHER_INFO,
//                   FIDO_ADDR, each at its full width with its trailing spaces
//   per entry, 1    79 "-"
//   last            "End of info"
//
// The door's text display, the export's writer and the import's reader all keep to it.
#pragma once

#include <string_view>

#include "app/bbs_table.h"

constexpr std::string_view kListTitleLine = "File: DALK.TXT";
constexpr std::string_view kListContentsLine = "Contents: List of Bulletin Board Systems";
constexpr std::string_view kListEndLine = "End of info";
// The dash line that follows the head and every board, with its line end.
constexpr std::string_view kListDashLineEnded =
    "-------------------------------------------------------------------------------\r\n";
constexpr std::string_view kListDashLine = kListDashLineEnded.substr(0, 79);
constexpr std::string_view kListLineEnd = "\r\n";

// The order of a board's lines, as indexes into kBbsFields.
constexpr int kListFieldOrder[kBbsFieldCount] = {0, 1, 3, 2, 4, 5, 6, 7};
