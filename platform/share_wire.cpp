// The records of the console share.
#include "platform/share_wire.h"

#include "platform/share_cells.h"
#include "platform/utf8.h"

namespace {

// Builds and splits the length-prefixed records of the share's socket, and packs the payload that
// tells who is on. Writers append to a byte string; the reader takes whole records off the front
// of a buffer the caller keeps filling. Numbers are put together byte by byte with shifts, so the
// host's byte order does not matter.
void AppendLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t ReadLe(std::string_view in, size_t at, int bytes) {
    uint64_t value = 0;
    // Goes from the highest byte down: the bytes 2C 01 give 0x01, then 0x012C, which is 300.
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    }
    return value;
}

constexpr size_t kHeader = 5;
constexpr size_t kAboutFixed = 2 + 8;

}  // namespace

long ShareMaxPayload(ShareFrom from, ShareRecord type) {
    if (type == ShareRecord::kHello) return 64;
    if (from == ShareFrom::kDoor) {
        switch (type) {
            case ShareRecord::kAbout: return static_cast<long>(kAboutFixed + kShareMaxCallerName);
            case ShareRecord::kRole: return 1;
            case ShareRecord::kCells: return static_cast<long>(kShareMaxCellsPayload);
            case ShareRecord::kShell: return 0;
            case ShareRecord::kRefused: return 512;
            case ShareRecord::kEnded: return 0;
            default: return -1;
        }
    }
    switch (type) {
        case ShareRecord::kKeys: return 4096;
        case ShareRecord::kShellEnded: return 0;
        default: return -1;
    }
}

void ShareAppendRecord(std::string& out, ShareRecord type, std::string_view payload) {
    out.push_back(static_cast<char>(type));
    AppendLe(out, static_cast<uint32_t>(payload.size()), 4);
    out.append(payload);
}

ShareTake ShareTakeRecord(std::string& buffer, ShareFrom from, ShareRecord& type,
                          std::string& payload) {
    if (buffer.size() < kHeader) return ShareTake::kNeedMore;
    const auto kind = static_cast<ShareRecord>(buffer[0]);
    const long limit = ShareMaxPayload(from, kind);
    const uint64_t length = ReadLe(buffer, 1, 4);
    // Judged before waiting for the payload, so a forbidden length never makes the caller buffer
    // towards it. The negative limit is tested first because the cast would turn -1 into a huge
    // allowance.
    if (limit < 0 || length > static_cast<uint64_t>(limit)) return ShareTake::kBad;
    if (buffer.size() < kHeader + length) return ShareTake::kNeedMore;
    // The outputs and the buffer change only once the record is whole; after kNeedMore the caller
    // can append bytes and call again.
    type = kind;
    payload.assign(buffer, kHeader, length);
    buffer.erase(0, kHeader + length);
    return ShareTake::kRecord;
}

std::string ShareAboutPayload(const ShareAbout& about) {
    std::string out;
    // A node that does not fit two bytes is sent as 0 rather than cut: 65537 would otherwise
    // arrive as node 1.
    AppendLe(out, static_cast<uint16_t>(about.node < 0 || about.node > 0xFFFF ? 0 : about.node), 2);
    AppendLe(out, static_cast<uint64_t>(about.secondsOn < 0 ? 0 : about.secondsOn), 8);
    out.append(about.caller, 0, kShareMaxCallerName);
    return out;
}

bool ShareReadAbout(std::string_view payload, ShareAbout& about) {
    if (payload.size() < kAboutFixed || payload.size() > kAboutFixed + kShareMaxCallerName) {
        return false;
    }
    about.node = static_cast<int>(ReadLe(payload, 0, 2));
    const uint64_t seconds = ReadLe(payload, 2, 8);
    // A count above 2^40 becomes 0 instead of failing the record, which also keeps the cast to a
    // signed type in range.
    about.secondsOn = seconds > (uint64_t{1} << 40) ? 0 : static_cast<int64_t>(seconds);
    about.caller.assign(payload.substr(kAboutFixed));
    return true;
}

std::string ShareShownText(std::string_view text, size_t limit) {
    return Utf8Shown(text.substr(0, limit));
}
