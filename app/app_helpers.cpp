// Small text and screen helpers that the listing door's screens share.
#include "app/app_helpers.h"

#include "door/interact/key_input.h"
#include "door/screen/door_console.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr int16_t kPauseColour = 13;  // light magenta
// One more than the 80 columns, so that an odd remainder goes to the left: 38 characters get 21
// blanks, and so do 39, where 80 would give 20.
constexpr int kLineWidth = 81;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kBlank = 32;

}  // namespace

bool FileExists(std::string_view name) {
    return FilesAnyExists(FilesDosToUnix(name));
}

std::string TrimSpaces(std::string_view text) {
    return std::string(TextTrimBlanks(text));
}

std::string VisibleText(std::string_view text) {
    return TextVisible(text);
}

std::string CenterText(std::string_view text) {
    const int pad = (kLineWidth - static_cast<int>(text.size())) / 2;
    // A text of 83 characters makes pad -1, which would become a huge count as a size_t; long
    // texts get no blanks instead.
    return std::string(pad > 0 ? static_cast<size_t>(pad) : 0, ' ') + std::string(text);
}

void EraseChars(int n) {
    DoorEraseBack(n);
}

void PauseForKey() {
    DoorSetColor(kPauseColour, 0);
    DoorWrite(kPausePrompt);
    (void)DoorGetKey();
    EraseChars(static_cast<int>(kPausePrompt.size()));
}

void ShowMinutesPrompt() {
    constexpr size_t kMaxMinutesText = 5;
    DoorSetColor(15, 0);
    DoorWrite("          [" + std::to_string(DoorMinutesLeft()).substr(0, kMaxMinutesText) +
              " left]:=->");
}

bool WaitForKeyOrNoMinutes() {
    return !DoorWaitKeyOrNoMinutes();
}

uint8_t UpperCaseKey(uint8_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

MenuKey WaitForMenuKey(std::string_view keys) {
    for (;;) {
        // A fresh result in each round, so that a key passed over earlier leaves nothing behind.
        MenuKey got;
        got.noMinutes = WaitForKeyOrNoMinutes();
        // Without a key the wait can only have ended because the minutes ran out, and DoorReadKey
        // is not called.
        if (!DoorKeyReady()) return got;
        const DoorKey key = DoorReadKey();
        // The key is upper-cased before the search, so letters in `keys` must be capitals to
        // match.
        got.key = UpperCaseKey(key.byte);
        got.typed = key.byte != 0 && (keys.empty() || keys.find(static_cast<char>(got.key)) !=
                                                          std::string_view::npos);
        // When the minutes run out on a key that is not in the list, key is set but typed is
        // false; callers must test typed first.
        if (got.typed || got.noMinutes) return got;
    }
}

bool AskYesNo(bool enterMeansYes) {
    for (;;) {
        const uint8_t key = DoorGetKey();
        if (key == kEnter) return enterMeansYes;
        if (key == 'Y' || key == 'y') return true;
        // Escape needs its own test because 27 lies below the blank; Tab (9) is passed over, while
        // "1" means no.
        if (key == kEscape || key >= kBlank) return false;
    }
}

bool MoreGoesOn() {
    for (;;) {
        const DoorKey key = DoorReadKey();
        // The refusals must be tested first, since the next test accepts any key with a byte.
        if (key.byte == 'N' || key.byte == 'n' || key.byte == kEscape) return false;
        if (key.byte != 0 || key.scanCode == kScanPgDn) return true;
    }
}

void EndWithPause() {
    DoorSetColor(kPauseColour, 0);
    DoorWriteLn("");
    PauseForKey();
}
