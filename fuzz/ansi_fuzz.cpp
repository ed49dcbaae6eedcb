// libFuzzer target: the local ANSI interpreter on the door's screen. Whatever the bytes,
// the cursor stays in the window (rows 1-23) and the status rows below it are untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/screen/local_ansi.h"
#include "platform/console.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// The first byte sets how the rest is cut into writes (1 to 255 bytes each), since the
// interpreter keeps its state from one write to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ConsoleReset();
    LocalAnsiReset();
    for (int x = 1; x <= kScreenColumns; ++x) {
        ConsoleCell(x, 24)[0] = 'S';
        ConsoleCell(x, 24)[1] = 0x70;
        ConsoleCell(x, 25)[0] = 's';
        ConsoleCell(x, 25)[1] = 0x1F;
    }
    uint8_t status[kScreenColumns * 4];
    std::memcpy(status, ConsoleCell(1, 24), sizeof status);
    ConsoleSetWindow(1, 1, kScreenColumns, 23);
    const size_t piece = data[0] == 0 ? 255 : data[0];
    const auto* text = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    while (left > 0) {
        const size_t n = left < piece ? left : piece;
        LocalAnsiWrite(std::string_view(text, n));
        text += n;
        left -= n;
        Check(gScreen.cursorX >= 1 && gScreen.cursorX <= kScreenColumns);
        Check(gScreen.cursorY >= 1 && gScreen.cursorY <= 23);
        Check(ConsoleWhereX() >= 1 && ConsoleWhereY() >= 1);
        Check(gScreen.windowTop == 1 && gScreen.windowBottom == 23);
        Check(gScreen.windowLeft == 1 && gScreen.windowRight == kScreenColumns);
    }
    Check(std::memcmp(status, ConsoleCell(1, 24), sizeof status) == 0);
    return 0;
}
