// The records that a door sharing its console and a watcher exchange on the Unix socket:
// one type byte, the payload's length in four bytes (little endian), the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class ShareRecord : uint8_t {
    // door to watcher
    kRole = 'R',     // one byte: 1 this watcher's keys reach the door, 0 it only watches
    kFrame = 'F',    // renderer output for the watcher's terminal
    kShell = 'S',    // run the command interpreter in the directory of the payload
    kRefused = 'X',  // the text why the watcher is refused; the door closes the socket
    kEnded = 'Q',    // the door has ended
    // watcher to door
    kSize = 'Z',        // rows and columns (two bytes each, little endian), then 1 for UTF-8
    kKeys = 'K',        // pairs of byte and scan code, as the local keyboard gives them
    kShellEnded = 'E',  // the command interpreter has ended
};

// The longest payload a door accepts from a watcher.
constexpr size_t kShareMaxWatcherPayload = 4096;

// Appends one record to out.
void ShareAppendRecord(std::string& out, ShareRecord type, std::string_view payload);

enum class ShareTake { kRecord, kNeedMore, kBad };
// Takes the first whole record off the front of buffer; kBad when its length passes limit.
ShareTake ShareTakeRecord(std::string& buffer, size_t limit, ShareRecord& type,
                          std::string& payload);

// The size record's payload, and its reading (false for a malformed one).
std::string ShareSizePayload(int rows, int columns, bool utf8);
bool ShareReadSize(std::string_view payload, int& rows, int& columns, bool& utf8);
