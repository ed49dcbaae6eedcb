// The records of the console share.
#include "platform/share_wire.h"

namespace {

void AppendLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t ReadLe(std::string_view in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    }
    return value;
}

constexpr size_t kHeader = 5;

}  // namespace

void ShareAppendRecord(std::string& out, ShareRecord type, std::string_view payload) {
    out.push_back(static_cast<char>(type));
    AppendLe(out, static_cast<uint32_t>(payload.size()), 4);
    out.append(payload);
}

ShareTake ShareTakeRecord(std::string& buffer, size_t limit, ShareRecord& type,
                          std::string& payload) {
    if (buffer.size() < kHeader) return ShareTake::kNeedMore;
    const size_t length = ReadLe(buffer, 1, 4);
    if (length > limit) return ShareTake::kBad;
    if (buffer.size() < kHeader + length) return ShareTake::kNeedMore;
    type = static_cast<ShareRecord>(buffer[0]);
    payload.assign(buffer, kHeader, length);
    buffer.erase(0, kHeader + length);
    return ShareTake::kRecord;
}

std::string ShareSizePayload(int rows, int columns, bool utf8) {
    std::string out;
    AppendLe(out, static_cast<uint32_t>(rows), 2);
    AppendLe(out, static_cast<uint32_t>(columns), 2);
    out.push_back(utf8 ? 1 : 0);
    return out;
}

bool ShareReadSize(std::string_view payload, int& rows, int& columns, bool& utf8) {
    if (payload.size() != 5) return false;
    rows = static_cast<int>(ReadLe(payload, 0, 2));
    columns = static_cast<int>(ReadLe(payload, 2, 2));
    utf8 = payload[4] != 0;
    return rows > 0 && columns > 0 && rows <= 1000 && columns <= 1000;
}
