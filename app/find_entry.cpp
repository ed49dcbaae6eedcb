// The find screen: one key for the field, the start of the text, and the boards found
// through the field's index in the layout of the browse list.
#include "app/find_entry.h"

#include <string_view>

#include "app/app_helpers.h"
#include "app/list_entries.h"
#include "app/table_report.h"
#include "door/interact/key_input.h"
#include "door/interact/line_input.h"
#include "door/screen/door_console.h"

namespace {

constexpr int16_t kPromptColour = 11;  // light cyan
constexpr int16_t kInputColour = 15;   // white
constexpr int16_t kHeadingColour = 2;  // green
constexpr int16_t kLineColour = 15;    // white
constexpr int16_t kMoreColour = 13;    // light magenta
constexpr int16_t kWaitColour = 14;    // yellow
constexpr std::string_view kAskField =
    "Find a BBS by <N>ame, <P>hone number or <F>idoNet address (ENTER=QUIT): ";
constexpr std::string_view kRebuilding = "Rebuilding the index, please wait...";
constexpr std::string_view kNoneFound = "No BBS on the list starts with that.";
constexpr std::string_view kMorePrompt = "More (Y/n):";

// The field of the caller's key, or nullptr when he pressed Enter to leave.
const FindField* AskField() {
    DoorSetColor(kPromptColour, 0);
    DoorWriteLn("");
    DoorWrite(kAskField);
    for (;;) {
        const uint8_t key = UpperCaseKey(DoorGetKey());
        if (key == '\r') {
            DoorWriteLn("");
            return nullptr;
        }
        for (const FindField& f : kFindFields) {
            if (key != static_cast<uint8_t>(f.key)) continue;
            DoorSetColor(kInputColour, 0);
            DoorWriteLn(std::string(1, f.key));
            return &f;
        }
    }
}

// "More (Y/n):" with the table closed; false on "N", with the prompt left standing.
bool AskMore() {
    DoorSetColor(kMoreColour, 0);
    DoorWrite(kMorePrompt);
    if (!MoreGoesOn()) return false;
    EraseChars(static_cast<int>(kMorePrompt.size()));
    return true;
}

// Shows the found boards from the open table, each read from its record; false when the
// table failed.
bool ShowFound(BbsTable& table, const std::vector<NdxMatch>& found, size_t count, int numberWidth) {
    DoorSetColor(kLineColour, 0);
    for (size_t i = 0; i < count && i < found.size(); ++i) {
        if (GetRec(table, static_cast<int32_t>(found[i].recNo)) != DbfStatus::Ok) return false;
        DoorWriteLn(FormatListLine(table, numberWidth));
    }
    return true;
}

// Pages through the boards that start with the prefix; false when the table failed.
bool ListFound(BbsTable& table, const FindField& field, const std::string& prefix) {
    std::vector<NdxMatch> found;
    size_t page = kFindFirstPage;
    if (OpenAndFind(table, field, prefix, nullptr, page + 1, found) != DbfStatus::Ok) {
        return false;
    }
    if (found.empty()) {
        (void)CloseBbsTable(table);
        DoorSetColor(kPromptColour, 0);
        DoorWriteLn("");
        DoorWriteLn(kNoneFound);
        return true;
    }
    const int numberWidth = ListNumberWidth(RecordCount(table));
    DoorSetColor(kHeadingColour, 0);
    DoorWriteLn("");
    DoorWriteLn(ListHeadingLine(numberWidth));
    DoorWriteLn(std::string(79, '-'));
    for (;;) {
        const bool shown = ShowFound(table, found, page, numberWidth);
        (void)CloseBbsTable(table);
        if (!shown) return false;
        if (found.size() <= page || !AskMore()) return true;
        const NdxMatch last = found[page - 1];
        found.clear();
        page = kFindLaterPage;
        if (OpenAndFind(table, field, prefix, &last, page + 1, found) != DbfStatus::Ok) {
            return false;
        }
        if (found.empty()) {
            (void)CloseBbsTable(table);
            return true;
        }
    }
}

}  // namespace

DbfStatus OpenAndFind(BbsTable& table, const FindField& field, const std::string& prefix,
                      const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out) {
    bool told = false;
    const DbfStatus s =
        OpenAndFindBbsEntries(table, field.indexName, prefix, after, limit, out, [&] {
            DoorSetColor(kWaitColour, 0);
            DoorWrite(kRebuilding);
            DoorFlush();
            told = true;
        });
    if (told) DoorWriteLn("");
    return s;
}

void FindEntry(BbsTable& table) {
    DoorClearScreen();
    const FindField* field = AskField();
    if (field == nullptr) return;
    DoorSetColor(kPromptColour, 0);
    DoorWrite("Start of the " + std::string(field->what) + ": ");
    DoorSetColor(kInputColour, 0);
    const std::string prefix = DoorReadLine(static_cast<int16_t>(field->width));
    if (prefix.empty()) return;
    if (!ListFound(table, *field, prefix)) {
        ReportTableFailure(table, TableAction::Read);
        return;
    }
    EndWithPause();
}
