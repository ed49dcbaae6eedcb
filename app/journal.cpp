// The journal of the list's changes.
#include "app/journal.h"

#include "app/rights.h"
#include "door/session/door_session.h"
#include "platform/clock.h"
#include "platform/console_open.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/journal_line.h"

namespace {

const char* ActionName(JournalAction action) {
    switch (action) {
        case JournalAction::kAdd: return "add";
        case JournalAction::kEdit: return "edit";
        case JournalAction::kDelete: return "delete";
    }
    return "?";
}

// Translates the journal's action into the one the rights check takes. Delete leaves the switch
// and shares the final return, so a value outside the three is treated as a delete too.
BoardAction BoardActionOf(JournalAction action) {
    switch (action) {
        case JournalAction::kAdd: return BoardAction::kAdd;
        case JournalAction::kEdit: return BoardAction::kEdit;
        case JournalAction::kDelete: break;
    }
    return BoardAction::kDelete;
}

// A field of the table as the journal shows it: without its padding, in UTF-8.
std::string Shown(const std::string& cp437) {
    // The last non-blank position plus one is the length kept: "AB  " gives end 1 and keeps 2
    // characters. An empty or all-blank field gives npos and is journaled as empty text.
    const size_t end = cp437.find_last_not_of(' ');
    std::string out;
    Cp437TextToUtf8(std::string_view(cp437).substr(0, end == std::string::npos ? 0 : end + 1), out);
    return out;
}

void AppendEntry(std::string& line, const char* side, const BbsEntry& entry) {
    for (const BbsField& f : kBbsFields) {
        JournalAppendField(line, std::string(side) + "." + f.name, Shown(entry.*f.member));
    }
}

}  // namespace

std::string JournalLine(const std::string& time, JournalAction action, int32_t record,
                        const BbsEntry& before, const BbsEntry& after, std::string_view as) {
    std::string line = time;
    JournalAppendField(line, "node", gSession.configFile);
    JournalAppendField(line, "caller", Shown(gSession.callerName));
    JournalAppendField(line, "action", ActionName(action));
    JournalAppendField(line, "record", std::to_string(record));
    // A caller-supplied text takes precedence; otherwise the right is worked out from the sysop in
    // the before entry, so that entry matters even for an add, which doesn't list it. An empty
    // right leaves the field out.
    if (!as.empty()) {
        JournalAppendField(line, "as", std::string(as));
    } else {
        const std::string_view right =
            BoardRightName(SessionBoardRight(BoardActionOf(action), before.sysop));
        if (!right.empty()) JournalAppendField(line, "as", right);
    }
    // An add records just the after side, a delete just the before side, an edit both.
    if (action != JournalAction::kAdd) AppendEntry(line, "before", before);
    if (action != JournalAction::kDelete) AppendEntry(line, "after", after);
    return line;
}

// SaveEdit calls this while it holds the table's lock, so a failure is returned, not shown;
// JournalReport tells it once the table is closed.
JournalStatus JournalChange(JournalAction action, int32_t record, const BbsEntry& before,
                            const BbsEntry& after) {
    const std::string line = JournalLine(ClockLocalIso8601(), action, record, before, after) + "\n";
    std::string why;
    if (!FilesAppendLine(kJournalFile, line, why)) return {why};
    return {};
}

// A status still at its default, as when SaveEdit's commit never ran the note, equals the success
// value and prints nothing.
void JournalReport(const JournalStatus& status) {
    if (status.ok()) return;
    ConsoleTellSysop("\r\nThe change was saved, but not journaled: " + status.failure + "\r\n");
}
