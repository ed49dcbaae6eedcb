// The journal of the list's changes: one line in DALK.LOG (the node's working directory)
// for every add, edit and delete, written under the table's write lock before the table is
// closed. The line's format is in platform/journal_line.h; its fields here are node (the
// configuration file), caller, action (add, edit, delete), record, as= the right used when
// the board was not the caller's own (moderator or local-sysop, decided by app/rights;
// import for a board added by dalk --import), and
// before.FIELD / after.FIELD for the eight fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/bbs_table.h"

constexpr const char* kJournalFile = "DALK.LOG";

enum class JournalAction { kAdd, kEdit, kDelete };

// The outcome of writing a journal line: empty when written, else why not.
struct [[nodiscard]] JournalStatus {
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// The journal line of a change by the session's caller (without the line end). An add has
// no fields before, a delete none after. A given `as` stands in the line instead of the
// owner test.
std::string JournalLine(const std::string& time, JournalAction action, int32_t record,
                        const BbsEntry& before, const BbsEntry& after, std::string_view as = {});
// Appends the line of the change to DALK.LOG. The change stands whatever this gives back.
JournalStatus JournalChange(JournalAction action, int32_t record, const BbsEntry& before,
                            const BbsEntry& after);
// Once the table is closed: tells the sysop of a journal line that could not be written.
void JournalReport(const JournalStatus& status);
