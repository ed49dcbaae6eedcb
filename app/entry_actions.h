// Adding, editing and deleting a board of the list (visiting sysops only).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/bbs_table.h"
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

// Asks for a record number until it lies between 0 (quit) and the record count read when
// the list was shown.
int16_t AskEntryNumber(const BbsTable& table);
// The stored owner, trimmed of spaces, is exactly the caller's name.
bool EntryBelongsToCaller(std::string_view storedSysop);
// Opens the table and reads record n when it still exists; false (table closed) when the
// table could not be opened or read (the reason in its errors) or holds fewer than n records.
bool OpenAtRecord(BbsTable& table, DbfAccess access, int16_t n);
// When an operation of the table failed, shows the report and gives true.
bool ReportedFailure(BbsTable& table, TableAction action);
constexpr std::string_view kNotYourBbs = "This is not your BBS!";

// kNotYourBbs in light cyan after an empty line.
void ShowNotYourBbs();
// Record n, read under the write lock, is still exactly the board read before.
bool SameEntry(const BbsEntry& stored, const BbsEntry& before);
