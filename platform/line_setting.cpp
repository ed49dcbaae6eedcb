// Reading a line setting.
#include "platform/line_setting.h"

namespace {

// Sorts a setting into a line kind by its form alone; nothing is opened or looked up. The telnet
// suffix comes off first, so the rest is matched the same way with or without it, and text of no
// known form counts as a device path.
constexpr std::string_view kTelnetSuffix = ",telnet";
constexpr size_t kDescriptorDigits = 6;

// A decimal descriptor number, or -1.
int DescriptorNumber(std::string_view text) {
    // At most six digits keep n within 999999, so the sum cannot overflow.
    if (text.empty() || text.size() > kDescriptorDigits) return -1;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

LineSetting LineSettingParse(std::string_view text) {
    LineSetting line;
    line.text = text;
    if (text.ends_with(kTelnetSuffix)) {
        line.telnet = true;
        text.remove_suffix(kTelnetSuffix.size());
    }
    if (text.empty()) {
        line.kind = line.telnet ? LineSettingKind::Invalid : LineSettingKind::None;
    } else if (text == "stdio") {
        line.kind = LineSettingKind::Stdio;
    } else if (text.starts_with("fd:")) {
        line.fd = DescriptorNumber(text.substr(3));
        line.kind = line.fd < 0 ? LineSettingKind::Invalid : LineSettingKind::Descriptor;
    } else if (text.starts_with("tcp:")) {
        line.address = text.substr(4);
        // The last colon marks the port, so a host may hold colons itself; "tcp:host:" has nothing
        // after it and is Invalid.
        const size_t colon = line.address.rfind(':');
        const bool hasPort = colon != std::string::npos && colon + 1 < line.address.size();
        line.kind = hasPort ? LineSettingKind::Tcp : LineSettingKind::Invalid;
    } else {
        line.kind = LineSettingKind::Device;
        line.address = text;
    }
    return line;
}
