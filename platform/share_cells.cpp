// The screen's cells on the console share.
#include "platform/share_cells.h"

#include <cstring>

namespace {

constexpr uint8_t kFlagBell = 1;
constexpr uint8_t kFlagCursor = 2;

}  // namespace

// Writes flags, cursor x and y, then for each run its row, column, length and two bytes per cell.
// The sent state is updated along with the payload, so the next call yields only differences from
// this one. False, with out empty, means nothing changed.
bool ShareCellsPayload(const ConsoleScreen& screen, ShareSent& sent, std::string& out) {
    out.clear();
    if (sent.known) {
        ConsoleDiff(sent.cells, screen.cells, kScreenRows, kScreenColumns, sent.runs);
    } else {
        sent.runs.clear();
        // With nothing known of the receiver's copy, each row goes out whole as one run.
        for (int row = 0; row < kScreenRows; ++row) sent.runs.push_back({row, 0, kScreenColumns});
    }
    // Compares counters, so several bells since the last payload become one flag.
    const bool bell = screen.bells != sent.bells;
    if (sent.known && sent.runs.empty() && !bell && screen.cursorX == sent.cursorX &&
        screen.cursorY == sent.cursorY && screen.cursorVisible == sent.cursorVisible) {
        return false;
    }
    // ShareApplyCells refuses a cursor off the screen, so such a position travels as 1.
    const int x = screen.cursorX >= 1 && screen.cursorX <= kScreenColumns ? screen.cursorX : 1;
    const int y = screen.cursorY >= 1 && screen.cursorY <= kScreenRows ? screen.cursorY : 1;
    out.push_back(
        static_cast<char>((bell ? kFlagBell : 0) | (screen.cursorVisible ? kFlagCursor : 0)));
    out.push_back(static_cast<char>(x));
    out.push_back(static_cast<char>(y));
    for (const CellRun& run : sent.runs) {
        out.push_back(static_cast<char>(run.row));
        out.push_back(static_cast<char>(run.column));
        out.push_back(static_cast<char>(run.length));
        // Two bytes per cell: on 80 columns, row 2 and column 5 start at (2 * 80 + 5) * 2 = 330.
        const size_t at = static_cast<size_t>(run.row * kScreenColumns + run.column) * 2;
        const size_t bytes = static_cast<size_t>(run.length) * 2;
        out.append(reinterpret_cast<const char*>(screen.cells + at), bytes);
        std::memcpy(sent.cells + at, screen.cells + at, bytes);
    }
    sent.known = true;
    // Keeps the cursor as the screen gave it, not the clamped one, since the next call compares
    // against the screen's values.
    sent.cursorX = screen.cursorX;
    sent.cursorY = screen.cursorY;
    sent.cursorVisible = screen.cursorVisible;
    sent.bells = screen.bells;
    return true;
}

// The reverse of ShareCellsPayload. Cursor and bell are set only once the whole payload has
// parsed, but runs ahead of a malformed one are already in copy when it returns false.
bool ShareApplyCells(std::string_view payload, ConsoleScreen& copy, bool& bell) {
    if (payload.size() < 3) return false;
    const auto flags = static_cast<uint8_t>(payload[0]);
    const auto x = static_cast<uint8_t>(payload[1]);
    const auto y = static_cast<uint8_t>(payload[2]);
    if ((flags & ~(kFlagBell | kFlagCursor)) != 0 || x < 1 || x > kScreenColumns || y < 1 ||
        y > kScreenRows) {
        return false;
    }
    // A payload of just three bytes is valid and changes only cursor and bell.
    for (size_t at = 3; at < payload.size();) {
        if (payload.size() - at < 3) return false;
        const auto row = static_cast<uint8_t>(payload[at]);
        const auto column = static_cast<uint8_t>(payload[at + 1]);
        const auto length = static_cast<uint8_t>(payload[at + 2]);
        at += 3;
        const size_t bytes = static_cast<size_t>(length) * 2;
        // Checked before the copy so that a run stays within its row: on 80 columns, column 70
        // with length 20 is refused, as 90 exceeds 80.
        if (row >= kScreenRows || column >= kScreenColumns || length == 0 ||
            column + length > kScreenColumns || payload.size() - at < bytes) {
            return false;
        }
        std::memcpy(copy.cells + (row * kScreenColumns + column) * 2, payload.data() + at, bytes);
        at += bytes;
    }
    copy.cursorX = x;
    copy.cursorY = y;
    copy.cursorVisible = (flags & kFlagCursor) != 0;
    bell = (flags & kFlagBell) != 0;
    return true;
}
