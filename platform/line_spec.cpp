// Reading a line setting.
#include "platform/line_spec.h"

namespace {

// Turns a setting text into a LineSpec by testing its form, without touching the line it names.
// Bad descriptor numbers and missing ports are reported through the Invalid kind, not by an error.
constexpr std::string_view kTelnetSuffix = ",telnet";
constexpr size_t kDescriptorDigits = 6;

// A decimal descriptor number, or -1.
int DescriptorNumber(std::string_view text) {
    if (text.empty() || text.size() > kDescriptorDigits) return -1;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

LineSpec LineSpecParse(std::string_view text) {
    LineSpec spec;
    // Taken before the suffix is cut, so messages show the setting in full.
    spec.text = text;
    if (text.ends_with(kTelnetSuffix)) {
        spec.telnet = true;
        text.remove_suffix(kTelnetSuffix.size());
    }
    if (text.empty()) {
        // A bare ",telnet" asks for telnet on no line, hence Invalid and not None.
        spec.kind = spec.telnet ? LineSpecKind::Invalid : LineSpecKind::None;
    } else if (text == "stdio") {
        spec.kind = LineSpecKind::Stdio;
    } else if (text.starts_with("fd:")) {
        spec.fd = DescriptorNumber(text.substr(3));
        spec.kind = spec.fd < 0 ? LineSpecKind::Invalid : LineSpecKind::Descriptor;
    } else if (text.starts_with("tcp:")) {
        spec.address = text.substr(4);
        const size_t colon = spec.address.rfind(':');
        // Only a character after the colon is required; whether it is a number is not checked
        // here.
        const bool hasPort = colon != std::string::npos && colon + 1 < spec.address.size();
        spec.kind = hasPort ? LineSpecKind::Tcp : LineSpecKind::Invalid;
    } else {
        spec.kind = LineSpecKind::Device;
        spec.address = text;
    }
    return spec;
}
