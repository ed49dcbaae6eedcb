// The records that a door sharing its console and a watcher exchange on the Unix socket:
// one type byte, the payload's length in four bytes (little endian), the payload. Each side's
// first record is its hello, naming the protocol and its version; a record of a kind the
// sender may not send, or longer than its kind allows, ends the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The hello's payload, the same both ways.
constexpr std::string_view kShareProtocol = "dalk-console-share 2";
// A door drops a connection that has not said hello this long after it came.
constexpr int64_t kShareHelloWithinMs = 5000;

enum class ShareRecord : uint8_t {
    kHello = 'H',  // both ways, first: kShareProtocol
    // door to watcher
    kAbout = 'A',    // who is on (ShareAbout), right after the hello
    kRole = 'R',     // one byte: 1 this watcher's keys reach the door, 0 it only watches
    kCells = 'C',    // the screen's changed cells (share_cells.h)
    kShell = 'S',    // the watcher's Alt-D asked for the command interpreter: run it
    kRefused = 'X',  // the text why the watcher is refused; the door closes the socket
    kEnded = 'Q',    // the door has ended
    // watcher to door
    kKeys = 'K',        // pairs of byte and scan code, as the local keyboard gives them
    kShellEnded = 'E',  // the command interpreter has ended (or was not run)
};

// Who sent a record: each side has its own kinds.
enum class ShareFrom { kDoor, kWatcher };

// The longest payload of a kind from that side; -1 for a kind that side never sends.
long ShareMaxPayload(ShareFrom from, ShareRecord type);

// Appends one record to out.
void ShareAppendRecord(std::string& out, ShareRecord type, std::string_view payload);

enum class ShareTake { kRecord, kNeedMore, kBad };
// Takes the first whole record off the front of buffer; kBad (as soon as the header is in)
// for a kind the sender may not send or a length past what its kind allows.
ShareTake ShareTakeRecord(std::string& buffer, ShareFrom from, ShareRecord& type,
                          std::string& payload);

// Who is on the door: the caller, the node number (0 unknown) and the seconds since the
// door started.
struct ShareAbout {
    std::string caller;
    int node = 0;
    int64_t secondsOn = 0;
};
constexpr size_t kShareMaxCallerName = 64;
std::string ShareAboutPayload(const ShareAbout& about);
bool ShareReadAbout(std::string_view payload, ShareAbout& about);

// A text from the other side made fit for a message: control bytes (and DEL) become \xNN,
// and at most limit bytes are kept.
std::string ShareShownText(std::string_view text, size_t limit = 256);
