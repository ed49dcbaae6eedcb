// A new table is made whole under another name and linked to DALK.DBF, so that a node that
// wrongly sees no table, or two nodes starting on an empty directory at once, never cut a
// table another node uses.
#include <sys/stat.h>

#include <cstring>

#include "dbase_test_files.h"
#include "platform/dbase/dbf_write_file.h"
#include "table_files_double.h"

namespace {

const Bytes kImage(496, 0x20);

struct CreateCase {
    const char* what;
    const char* there;  // what DALK.DBF holds first; nullptr: nothing
    TableOp refused;    // a call the file system refuses
    int error;
    DbfWriteFileResult result;
};
const CreateCase kCases[] = {
    {"no table yet", nullptr, TableOp::Open, 0, DbfWriteFileResult::Created},
    {"another node's table", "their table", TableOp::Open, 0, DbfWriteFileResult::Existed},
    {"another node made it first", nullptr, TableOp::Link, EEXIST, DbfWriteFileResult::Existed},
    {"no hard links here", nullptr, TableOp::Link, EPERM, DbfWriteFileResult::Created},
    {"the disk is full", nullptr, TableOp::Write, ENOSPC, DbfWriteFileResult::Failed},
};

TEST(TableCreate, ANewTableNeverCutsOneThatIsThere) {
    for (const CreateCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Bytes theirs = c.there ? Bytes(c.there, c.there + std::strlen(c.there)) : Bytes{};
        if (c.there) WriteBytes("DALK.DBF", theirs);
        DbfWriteFileResult result;
        {
            TableFilesDoubleScope files;
            TableFilesFault([&](const TableCall& call) {
                if (call.op != c.refused || c.error == 0) return 0;
                if (c.error == EEXIST) WriteBytes("DALK.DBF", Bytes{'x'});  // the other node
                return c.error;
            });
            result = DbfWriteFile("DALK.DBF", kImage.data(), kImage.size());
            for (const TableCall& call : TableCalls()) {
                EXPECT_NE(call.op, TableOp::Truncate) << "nothing is ever cut";
            }
        }
        EXPECT_EQ(result, c.result);
        Bytes want = c.result == DbfWriteFileResult::Created ? kImage : theirs;
        if (c.error == EEXIST) want = Bytes{'x'};
        if (c.result != DbfWriteFileResult::Failed) {
            EXPECT_EQ(ReadBytes("DALK.DBF"), want);
        }
        if (c.result == DbfWriteFileResult::Failed) {
            struct stat st;
            EXPECT_NE(stat("DALK.DBF", &st), 0) << "no half-written table is left";
        }
    }
}

}  // namespace
