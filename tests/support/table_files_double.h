// A double of the table engine's files (platform/table_files.h): every call goes on to the
// real file system and is recorded, with the file it concerns and the bytes it wrote; a
// test may also make chosen calls fail, as a full disk or a failing sync would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/table_files.h"

enum class TableOp {
    Open,
    Create,
    Read,
    Write,
    Lock,
    DropCache,
    Truncate,
    Sync,
    SyncDir,
    Rename,
    Link,
    Remove,
    SetMode,
    Info,
    PathInfo,
    Close,
};

// One call as the double saw it. `file` numbers the file (inode) it reached, from 1 in
// the order the double first met them; a create always meets a new file.
struct TableCall {
    TableOp op;
    std::string path;  // the name given, or the name the descriptor was opened by
    std::string to;    // rename and link: the new name
    int file = 0;
    uint64_t offset = 0;         // read, write: where; truncate: the new size
    std::vector<uint8_t> bytes;  // write: what was written
    size_t size = 0;             // read: how much
    bool ok = true;
};

// Decides whether a call fails (before it reaches the file system) and with which errno;
// 0 lets it through.
using TableFault = std::function<int(const TableCall&)>;

// Installs the double in front of the file system; Uninstall puts the real files back.
void TableFilesDoubleInstall();
void TableFilesDoubleUninstall();
// The calls since the install or the last clear.
const std::vector<TableCall>& TableCalls();
void TableCallsClear();
void TableFilesFault(TableFault fault);  // an empty function removes it
// The calls of these kinds, in order.
std::vector<TableCall> TableCallsOf(std::initializer_list<TableOp> ops);
const char* TableOpName(TableOp op);
// The number the double gives the file a name stands for now (0 when there is none), so a
// test can know the files that were there before the calls it records.
int TableFileOf(const std::string& path);

// Installs the double for one scope.
struct TableFilesDoubleScope {
    TableFilesDoubleScope() { TableFilesDoubleInstall(); }
    ~TableFilesDoubleScope() { TableFilesDoubleUninstall(); }
    TableFilesDoubleScope(const TableFilesDoubleScope&) = delete;
    TableFilesDoubleScope& operator=(const TableFilesDoubleScope&) = delete;
};
