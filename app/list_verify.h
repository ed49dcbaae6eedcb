// dalk --verify: DALK.DBF and its three indexes checked as programs that read these files
// without the door's engine do: the header, the record count against the file's size, and
// each index walked from its root and held against the table sorted by the index's key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Checks the table file: header, descriptors, the count against the size, the deletion
// flags. Each fault is appended to `faults`; `bytes` gets the file for the index checks
// (empty when it could not be read).
void VerifyTableFile(std::string_view path, std::string& bytes, std::vector<std::string>& faults);

// Checks one NDX file over the character or numeric field `field` of the table in `table`
// (the bytes of a table that VerifyTableFile found sound): its header, every block of its
// tree, its keys in order, and one entry per record holding that record's key.
void VerifyIndexFile(std::string_view path, std::string_view field, const std::string& table,
                     std::vector<std::string>& faults);

// The whole check of the node directory's list (the working directory): the table, the
// three indexes, and whether the table engine takes each index as current.
std::vector<std::string> VerifyList();
