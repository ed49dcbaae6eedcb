// Feeds arbitrary bytes to the NDX reader: first, last, every step both ways, and seeks.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dbase/ndx_cursor.h"

namespace {

char gDir[] = "/tmp/dalk-fuzz-ndx-XXXXXX";

// The index file's path, in a directory made on the first call and removed at exit.
std::string IndexPath() {
    static const bool made = [] {
        if (mkdtemp(gDir) == nullptr) return false;
        std::atexit([] {
            unlink((std::string(gDir) + "/FUZZ.NDX").c_str());
            rmdir(gDir);
        });
        return true;
    }();
    return std::string(made ? gDir : "/tmp") + "/FUZZ.NDX";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(IndexPath().c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    NdxCursor c;
    if (NdxCursorOpen(c, IndexPath()) != DbfStatus::Ok) return 0;
    uint32_t rec = 0;
    int guard = 0;
    if (NdxFirst(c, rec) == DbfStatus::Ok) {
        while (rec != 0 && guard++ < 20000 && NdxNext(c, rec) == DbfStatus::Ok) {
        }
    }
    guard = 0;
    if (NdxLast(c, rec) == DbfStatus::Ok) {
        uint32_t before = 0;
        while (rec != before && guard++ < 20000) {
            before = rec;
            if (NdxPrevious(c, rec) != DbfStatus::Ok) break;
        }
    }
    std::string key(c.keyLength, ' ');
    if (size > 600)
        key.assign(reinterpret_cast<const char*>(data) + 524, c.keyLength < 76 ? c.keyLength : 76);
    key.resize(c.keyLength, ' ');
    (void)NdxSeek(c, key, 1, rec);
    NdxCursorClose(c);
    return 0;
}
