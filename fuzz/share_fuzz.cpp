// libFuzzer target: the console share's records, as a watcher takes a door's and a door a
// watcher's. Whatever the bytes: no record is taken past the length its kind allows, what the
// watcher draws on its terminal is only text, colours, cursor moves and erases (and a bell
// when the door rang one), and the shell runs only after the watcher's own Alt-D.
//
// The first byte: bit 0 the side (0: a door's records to a watcher), bit 1 the watcher's
// terminal shows UTF-8, bit 2 its user pressed Alt-D before the records came; the second
// byte sets the terminal's size and the third how the rest is cut into reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/share_view.h"
#include "platform/share_wire.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// The bytes are text and the renderer's controls only: CSI with numbers and one of the
// finals below, BEL only when allowed, UTF-8 only on a UTF-8 terminal and never a C1 control.
void CheckDrawing(std::string_view d, bool utf8, bool bellAllowed) {
    for (size_t i = 0; i < d.size();) {
        const auto c = static_cast<uint8_t>(d[i]);
        if (c == 0x1B) {
            Check(i + 1 < d.size() && d[i + 1] == '[');
            size_t j = i + 2;
            if (j < d.size() && d[j] == '?') ++j;
            while (j < d.size() && (Digit(d[j]) || d[j] == ';')) ++j;
            Check(j < d.size() &&
                  std::string_view("mHJXCKhl").find(d[j]) != std::string_view::npos);
            i = j + 1;
        } else if (c == 0x07) {
            Check(bellAllowed);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            ++i;
        } else {
            Check(utf8 && c >= 0xC2 && c <= 0xF4);
            const size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            Check(i + length <= d.size());
            for (size_t k = 1; k < length; ++k)
                Check((static_cast<uint8_t>(d[i + k]) & 0xC0) == 0x80);
            Check(!(c == 0xC2 && static_cast<uint8_t>(d[i + 1]) < 0xA0));  // C1 controls
            i += length;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool fromWatcher = (data[0] & 1) != 0;
    const bool utf8 = (data[0] & 2) != 0;
    const bool pressedAltD = (data[0] & 4) != 0;
    const int rows = 3 + data[1] % 40, columns = 40 + (data[1] >> 2) * 2;
    const size_t cut = 1 + data[2];
    const std::string_view stream(reinterpret_cast<const char*>(data + 3), size - 3);
    const ShareFrom from = fromWatcher ? ShareFrom::kWatcher : ShareFrom::kDoor;

    ShareView view;
    ShareViewStart(view, utf8, rows, columns);
    static std::string draw;
    if (pressedAltD) {
        // The door gave this watcher the keyboard, and its user pressed Alt-D.
        (void)ShareViewTake(view, ShareRecord::kRole, "\1", draw);
        ShareViewTyped(view, 0, kScanAltD);
    }
    int shells = 0;
    std::string buffer;
    for (size_t at = 0; at < stream.size(); at += cut) {
        buffer.append(stream.substr(at, cut));
        ShareRecord type{};
        std::string payload;
        for (;;) {
            const ShareTake take = ShareTakeRecord(buffer, from, type, payload);
            if (take == ShareTake::kNeedMore) break;
            if (take == ShareTake::kBad) return 0;  // the connection ends here
            const long longest = ShareMaxPayload(from, type);
            Check(longest >= 0 && payload.size() <= static_cast<size_t>(longest));
            if (fromWatcher) continue;
            draw.clear();
            const bool bell = type == ShareRecord::kCells && !payload.empty() && (payload[0] & 1);
            const ShareViewStep step = ShareViewTake(view, type, payload, draw);
            CheckDrawing(draw, utf8, bell);
            if (step == ShareViewStep::kRunShell) Check(++shells <= (pressedAltD ? 1 : 0));
            if (step == ShareViewStep::kBad || step == ShareViewStep::kEnded ||
                step == ShareViewStep::kRefused) {
                return 0;
            }
        }
    }
    return 0;
}
