// Adding, editing and deleting a board of the list (visiting sysops only).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/bbs_table.h"
#include "app/list_entries.h"
#include "app/table_report.h"

// The form's frame: heading with the ID number, rule, and the hint how to leave.
void ShowEntryFormHead(std::string_view heading, int32_t idNumber);
// The caller's yes at the end of a form: Enter or "Y" (any letter case).
bool AskFormCorrect();

// Appends a board that the caller types, with the caller as its owner.
void AddEntry(BbsTable& table);
// Lets the caller retype one of his own boards, picked by its number in the list.
void EditEntry(BbsTable& table);
// Removes one of the caller's boards, picked by number, after a confirmation.
void DeleteEntry(BbsTable& table);

// Asks for a record number (32 bits) until it lies between 0 (quit) and the record count
// read when the list was shown.
int32_t AskEntryNumber(const BbsTable& table);
// Opens the table and reads record n when it still exists; false (table closed) when the
// table could not be opened or read (the reason in its errors) or holds fewer than n records.
bool OpenAtRecord(BbsTable& table, DbfAccess access, int32_t n);
// The board the caller picked by number n: as the list showed it, else (the list was
// stopped before it) as record n is now. False (table closed) when n is no live board of
// the list or the table failed (the reason in its errors).
bool PickedEntry(BbsTable& table, const ShownEntries& shown, int32_t n, BbsEntry& board);
// Opens the table for writing and finds the board the caller picked: at record n, or, when
// another node removed a board before it, at the first lower number that holds the same
// eight fields. Gives the record number, with the record in the buffer and the table open;
// 0 with the table closed when the board is gone or changed, or the table failed.
int32_t FindPickedEntry(BbsTable& table, int32_t n, const BbsEntry& board);
// How a change under the lock ended: saved, not saved because the board is gone or changed,
// or a failure of the table layer reported (with its pause).
enum class SaveOutcome { kSaved, kChanged, kReported };

// When an operation of the table failed, shows the report (with its pause) and gives true.
bool ReportedFailure(BbsTable& table, TableAction action);
constexpr std::string_view kNotYourBbs = "This is not your BBS!";
constexpr std::string_view kListChanged = "The list changed; nothing was saved.";

// kNotYourBbs in light cyan after an empty line.
void ShowNotYourBbs();
// kListChanged in light cyan after an empty line.
void ShowListChanged();
// Record n, read under the write lock, is still exactly the board read before.
bool SameEntry(const BbsEntry& stored, const BbsEntry& before);
