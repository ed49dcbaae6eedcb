// The journal of a node's changes, printed.
#include "door/door_journal.h"

#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/journal_line.h"

namespace {

constexpr const char* kJournalName = "DALK.LOG";
constexpr size_t kMaxJournalBytes = size_t{1} << 30;

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string DoorJournalLines(std::string_view journal, std::string_view caller) {
    std::string out;
    std::string time;
    std::vector<JournalField> fields;
    size_t at = 0;
    while (at < journal.size()) {
        size_t end = journal.find('\n', at);
        if (end == std::string_view::npos) end = journal.size();
        const std::string_view line = journal.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        if (!caller.empty()) {
            if (!JournalParseLine(line, time, fields)) continue;
            const std::string* who = JournalFind(fields, "caller");
            if (who == nullptr || !SameName(*who, caller)) continue;
        }
        out.append(line);
        out.push_back('\n');
    }
    return out;
}

int DoorJournal(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("Usage: dalk --journal DIRECTORY [CALLER]\n", stderr);
        return 2;
    }
    const std::string path = FilesResolve(std::string(argv[1]) + "/" + kJournalName);
    std::string text;
    std::string why;
    if (!FilesReadText(path, kMaxJournalBytes, text, why)) {
        std::fprintf(stderr, "dalk --journal: %s\n", why.c_str());
        return 1;
    }
    const std::string lines = DoorJournalLines(text, argc == 3 ? argv[2] : "");
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return 0;
}
