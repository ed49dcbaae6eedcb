// Line input with echo, and numbers typed by the caller.
#include "door/interact/line_input.h"

#include "door/interact/key_input.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBlank = 32;
constexpr uint8_t kDelete = 127;  // from the local keyboard; the caller's arrives as Backspace
constexpr int16_t kDefaultLength = 80;
// Edits a text with echo until Enter. Backspace (and the caller's Delete, which arrives
// as Backspace) takes back the last character (the local screen gets the byte 8, which
// blanks it there; the caller's terminal gets backspace, blank, backspace). Control bytes
// and the caller's named keys and sequences are consumed unstored, and a full text refuses
// further keys without a sound.
std::string EditLine(size_t maxLength) {
    std::string text;
    for (;;) {
        const uint8_t key = DoorGetKey();
        if (key == kBackspace || key == kDelete) {
            if (!text.empty()) {
                text.pop_back();
                DoorWriteApart("\b", "\b \b");
            }
        } else if (key == kEnter) {
            DoorWriteLn("");
            return text;
        } else if (key < kBlank) {
            continue;
        } else if (text.size() < maxLength) {
            text.push_back(static_cast<char>(key));
            DoorWrite(std::string_view(&text.back(), 1));
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string DoorReadLine(int16_t maxLength) {
    return EditLine(maxLength <= 0 ? kDefaultLength : static_cast<size_t>(maxLength));
}

int16_t DoorReadNumber() {
    int16_t value = 0;
    if (!DoorConvertNumber(EditLine(kMaxText), value)) value = 0;
    return value;
}

int32_t DoorReadNumber32() {
    int32_t value = 0;
    if (!DoorConvertNumber32(EditLine(kMaxText), value)) value = 0;
    return value;
}

bool DoorConvertNumber(std::string_view text, int16_t& value) {
    int32_t wide = 0;
    if (!DoorConvertNumber32(text, wide)) return false;
    value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wide)));
    return true;
}

bool DoorConvertNumber32(std::string_view text, int32_t& value) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return false;
    uint32_t number = 0;  // wraps: only the low 32 bits are kept
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
        number = number * base + static_cast<uint32_t>(digit);
    }
    if (negative) number = 0u - number;
    value = static_cast<int32_t>(number);
    return true;
}
