// One line of the journal DALK.LOG: the time (ISO 8601, local time with its offset from
// UTC), then fields as key=value separated by single blanks. A value is a bare word of
// letters, digits and "-._:+" or a text in double quotes in which \" \\ and \xNN (a control
// byte) stand for themselves; texts are UTF-8. For example:
//   2024-05-01T21:04:09+02:00 node="DALK.CFG" caller="Joe Caller" action=edit record=3
//     before.NAME="Old Board" ... after.NAME="New Board" ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JournalField {
    std::string key;
    std::string value;
    bool operator==(const JournalField&) const = default;
};

// Appends " key=value", the value quoted unless it is a bare word.
void JournalAppendField(std::string& line, std::string_view key, std::string_view value);
// Reads a journal line back; false when it is not one (a raw control byte in it, too).
bool JournalParseLine(std::string_view line, std::string& time, std::vector<JournalField>& fields);
// The value of the first field with the key, or nullptr.
const std::string* JournalFind(const std::vector<JournalField>& fields, std::string_view key);
