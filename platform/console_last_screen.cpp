// The door's last screen and notes, written out as text after the terminal is restored.
#include "platform/console_last_screen.h"

#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"

namespace {

void AppendGlyph(std::string& out, uint8_t glyph, bool utf8) {
    if (utf8) {
        Cp437AppendUtf8(out, glyph);
    } else {
        out.push_back(Cp437ToAscii(glyph));
    }
}

// Screen rows end in blanks and empty cells (0), neither of which is worth keeping.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// The text of the lines, split at CR LF, CR or LF.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::string ConsoleTerminalText(std::string_view cp437, bool utf8, std::string_view lineEnd) {
    std::string out;
    for (size_t i = 0; i < cp437.size(); ++i) {
        const auto c = static_cast<uint8_t>(cp437[i]);
        if (c == '\r' || c == '\n') {
            out.append(lineEnd);
            if (c == '\r' && i + 1 < cp437.size() && cp437[i + 1] == '\n') ++i;
        } else {
            AppendGlyph(out, c, utf8);
        }
    }
    return out;
}

std::string ConsoleLastScreenText(const uint8_t* cells, std::string_view notes, bool utf8,
                                  std::string_view lineEnd) {
    std::vector<std::string> rows;
    std::string flat;  // the rows one after the other: a note longer than a row wrapped there
    for (int y = 0; y < kScreenRows; ++y) {
        std::string row;
        for (int x = 0; x < kScreenColumns; ++x) {
            const auto c = static_cast<char>(cells[(y * kScreenColumns + x) * 2]);
            row.push_back(c);
            flat.push_back(c == '\0' ? ' ' : c);
        }
        rows.emplace_back(TrimRight(row));
    }
    size_t used = rows.size();
    while (used > 0 && rows[used - 1].empty()) --used;
    std::string out;
    auto line = [&](std::string_view text) {
        for (const char c : text) AppendGlyph(out, static_cast<uint8_t>(c), utf8);
        out.append(lineEnd);
    };
    for (size_t y = 0; y < used; ++y) line(rows[y]);
    for (std::string_view note : Lines(notes)) {
        note = TrimRight(note);
        if (note.empty()) continue;
        if (flat.find(note) == std::string::npos) line(note);
    }
    return out;
}
