// Feeds arbitrary bytes to the table engine as DALK-style table files: open for writing,
// read every record and field, move, index on the first character field, pack, close,
// then open again for reading.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dbase/dbf_table.h"

namespace {

char gDir[] = "/tmp/dalk-fuzz-dbf-XXXXXX";

// The directory of the table file, made on the first call and removed at exit.
std::string ScratchDir() {
    static const bool made = [] {
        if (mkdtemp(gDir) == nullptr) return false;
        std::atexit([] {
            unlink((std::string(gDir) + "/FUZZ.DBF").c_str());
            unlink((std::string(gDir) + "/FUZZ.NDX").c_str());
            rmdir(gDir);
        });
        return true;
    }();
    return made ? gDir : "/tmp";
}

// Reads every record and every field; walks back a few.
void Walk(DbfTable& t) {
    int guard = 0;
    for ((void)GetRec(t, kDbfFirst); !AtEof(t) && guard < 5000;
         (void)GetRec(t, kDbfNext), ++guard) {
        for (const DbfField& f : t.fields) (void)FieldGet(t, f.name);
    }
    (void)GetRec(t, kDbfLast);
    (void)GetRec(t, kDbfPrevious);
    (void)GetRec(t, RecordCount(t));
    (void)GetRec(t, RecordCount(t) + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchDir() + "/FUZZ.DBF";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    DbfTable t;
    if (DbfOpen(t, path, DbfAccess::Write) == DbfStatus::Ok) {
        Walk(t);
        for (const DbfField& field : t.fields) {
            if (field.type != 'C') continue;
            if (IndexOn(t, "FUZZ", field.name) == DbfStatus::Ok) Walk(t);
            break;
        }
        if (RecordCount(t) > 0) {
            (void)GetRec(t, 1);
            (void)DeleteRec(t);
        }
        (void)FieldPut(t, t.fields[0].name, "fuzz");
        (void)AppendRec(t);
        (void)Pack(t);
        (void)DbfClose(t, DbfDate{2000, 1, 1});
        if (DbfOpen(t, path, DbfAccess::Read) == DbfStatus::Ok) {
            Walk(t);
            (void)DbfClose(t, DbfDate{2000, 1, 1});
        }
    }
    return 0;
}
