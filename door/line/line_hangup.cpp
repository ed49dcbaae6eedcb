// The hang-up of each kind of line, in words.
#include "door/line/line_hangup.h"

#include "platform/line_device.h"
#include "platform/line_open.h"

// A setting of kind None is answered before LineHangUpKindOf is asked; for the others the text
// follows the hang-up kind it finds in the setting, not the line's own kind.
std::string LineHangUpDescription(const LineSetting& line) {
    if (line.kind == LineSettingKind::None) return "none (no caller's line)";
    switch (LineHangUpKindOf(line)) {
        case LineHangUpKind::kModem:
            return "serial device with modem lines: DTR dropped, then the modem's hang-up "
                   "command if the carrier stays";
        case LineHangUpKind::kSocket: return "socket: shut down at once";
        case LineHangUpKind::kTerminal:
            return "terminal without modem lines (a pty): let go at once, no modem command";
        case LineHangUpKind::kPipe: return "pipe or file: let go at once, no modem command";
        // Leaves the switch for the return below, so an undecided kind still gets a text.
        case LineHangUpKind::kUnknown: break;
    }
    return "not known until the line opens; without modem lines it is let go at once";
}
