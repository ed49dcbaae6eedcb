// libFuzzer target: the journal line and its printer. Whatever the bytes: a value written
// into a line leaves no raw control byte there and reads back the same; a line that reads
// back is written again the same way; the printer shows no raw control byte and gives the
// same output wherever the file was cut into pieces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_journal.h"
#include "platform/journal_line.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool HasRawControl(std::string_view text, bool newlineToo) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && (newlineToo || c != '\n')) || b == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string time;
    std::vector<JournalField> fields;

    std::string line = "2024-05-01T21:04:09+02:00";
    JournalAppendField(line, "caller", bytes);
    Check(!HasRawControl(line, true));
    Check(JournalParseLine(line, time, fields) && fields.size() == 1 && fields[0].value == bytes);

    if (JournalParseLine(bytes, time, fields)) {
        Check(!HasRawControl(bytes, true));
        std::string again = time;
        for (const JournalField& f : fields) JournalAppendField(again, f.key, f.value);
        std::vector<JournalField> reread;
        std::string time2;
        Check(JournalParseLine(again, time2, reread) && reread == fields && time2 == time);
    }

    Check(!HasRawControl(JournalShownLine(bytes), true));
    size_t unreadable = 0;
    const std::string whole = DoorJournalLines(bytes, "", &unreadable);
    Check(!HasRawControl(whole, false));
    const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    JournalPrinter printer;
    JournalPrinterTake(printer, bytes.substr(0, cut));
    JournalPrinterTake(printer, bytes.substr(cut));
    JournalPrinterEnd(printer);
    Check(printer.out == whole && printer.unreadable == unreadable);
    return 0;
}
