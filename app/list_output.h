// Writing a whole list out of the table: to standard output, or to a file replaced whole
// (written beside it and renamed over it while the table is still locked, so that the
// last writer's file is that of the last change).
#pragma once

#include <string>

#include "app/bbs_table.h"
#include "app/list_format.h"
#include "platform/file_replace.h"

// Where the list goes: standard output when path is empty, else that file.
struct ListOutput {
    std::string path;
    FileReplace file;
    int error = 0;  // the errno of a failed write
};

enum class ListOutcome { kWritten, kTableFailed, kWriteFailed };

// Opens the table for reading, writes every live board in record order, and closes it.
// kTableFailed leaves the reason in the table's errors, kWriteFailed the errno in
// out.error; a file is then left as it was.
ListOutcome ListWriteTable(BbsTable& table, ListWriter& writer, ListOutput& out);

// The same on a table that is already open; the file, if any, is committed before the
// return, the table stays open.
ListOutcome ListWriteOpenTable(BbsTable& table, ListWriter& writer, ListOutput& out);

// The page's information for now: the BBS's name (DALK_BBS_NAME as read at start-up, else
// a plain title) and the local time.
ListPageInfo ListPageNow(const std::string& bbsName);
