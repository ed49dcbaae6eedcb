// Tables that other programs wrote, or that stand where DALK.DBF should be: the ones the
// door cannot use are refused once, to the caller and the sysop, and never written; the
// usable ones keep working, with records marked deleted left out.
#include <sys/stat.h>
#include <unistd.h>

#include "app/entry_actions.h"
#include "app_session.h"

using namespace app_test;

namespace {

constexpr std::string_view kNotYours = "This is not your BBS!";

// The add form and the edit form take the same seven rows, so one helper serves both. The sysop is
// not typed.
std::string Answers(const BbsEntry& e) {
    return e.name + "\r" + e.location + "\r" + e.maxBaud + "\r" + e.mdmEquip + "\r" + e.phoneNr +
           "\r" + e.otherInfo + "\r" + e.fidoAddr + "\r";
}

const BbsEntry kNew{"New name",  "New town", "",         "9600",
                    "New modem", "555-9999", "New info", "2:999/9"};

// Each of the 25 rows ends in a newline, so a text sought in the result has to stand within one
// row.
std::string SysopScreen() {
    std::string screen;
    for (int y = 1; y <= 25; ++y) screen += ConsoleRowText(y) + "\n";
    return screen;
}

// The eight fields of the door with one of them changed; widths as given.
std::vector<TestField> DoorFields() {
    // Name and width come from the door's own field list, in its order; the tests then change
    // single widths or bytes of what is built from it.
    std::vector<TestField> fields;
    for (const BbsField& f : kBbsFields) fields.push_back({f.name, f.width});
    return fields;
}

// A record is its flag byte, blank for a live one, followed by the fields at full width. Each
// field holds the first three letters of its name, so NAME gives "NAM" and blanks.
std::string Record(const std::vector<TestField>& fields, char flag = ' ') {
    std::string r(1, flag);
    for (const TestField& f : fields)
        r += Padded(std::string(f.name).substr(0, 3), size_t(f.width));
    return r;
}

// What stands at DALK.DBF, and what the sysop is told about it.
struct RefusedCase {
    const char* what;
    void (*make)();
    // A part of the message that must be found within a single row of the sysop's screen.
    const char* sysopSees;
};
const RefusedCase kRefused[] = {
    {"a table of one C(78) field",
     [] {
         WriteBytes("DALK.DBF", BuildDbf({{"LINE", 78}}, {Row("a line", 78), Row("two", 78)}));
     },
     "no character field NAME, LOCATION, SYSOP, MAXBAUD"},
    {"the eight fields, SYSOP of type N",
     [] {
         Bytes file = BuildDbf(DoorFields(), {Record(DoorFields())});
         // The header takes 32 bytes and each field descriptor 32 more, with the type at offset
         // 11. SYSOP is the third field, so its type is at 32 + 64 + 11 = 107.
         file[32 + 2 * 32 + 11] = 'N';
         WriteBytes("DALK.DBF", file);
     },
     "no character field SYSOP (type N)"},
    {"a dBase IV table (0x04)",
     [] {
         Bytes file = BuildDbf(DoorFields(), {Record(DoorFields())});
         // Only the version byte differs from a usable table, so nothing else can cause the
         // refusal.
         file[0] = 0x04;
         WriteBytes("DALK.DBF", file);
     },
     "Not a dBase III file"},
    {"a dBase IV table with memo (0x8B)",
     [] {
         Bytes file = BuildDbf(DoorFields(), {Record(DoorFields())});
         file[0] = 0x8B;
         WriteBytes("DALK.DBF", file);
     },
     "Not a dBase III file"},
    {"a count of 0 over 60 records",
     [] {
         Bytes file = BuildDbf(DoorFields(), std::vector<std::string>(60, Record(DoorFields())));
         // The count is stored low byte first from offset 4. As 60 fits in one byte, clearing that
         // byte makes it 0.
         file[4] = 0;
         WriteBytes("DALK.DBF", file);
     },
     "0 records, but the file holds 60"},
    {"a symbolic link to a table outside the node's directory",
     [] {
         ASSERT_EQ(mkdir("outside", 0755), 0);
         // The target is a usable table, so the refusal is due to the link itself.
         WriteBytes("outside/DALK.DBF", BuildDbf(DoorFields(), {Record(DoorFields())}));
         ASSERT_EQ(symlink("outside/DALK.DBF", "DALK.DBF"), 0);
     },
     "DALK.DBF is a symbolic link"},
    {"a named pipe", [] { ASSERT_EQ(mkfifo("DALK.DBF", 0644), 0); }, "not a regular file"},
};

class ForeignTableTest : public AppSession {
  protected:
    void SetUp() override {
        AppSession::SetUp();
        Level("LEVEL=20\r\n");
    }
};

TEST_F(ForeignTableTest, ATableTheDoorCannotUseIsRefusedOnceInEveryActionAndNeverWritten) {
    const char* kActions[] = {"B", "L", "W", "E", "D", "A"};
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.what);
        unlink("DALK.DBF");
        // The file goes before its directory, since rmdir removes only an empty one. In cases
        // without them these calls simply fail.
        unlink("outside/DALK.DBF");
        rmdir("outside");
        c.make();
        struct stat st {};
        // stat follows the link, so the target's bytes are compared in that case. The pipe is left
        // out, because opening it to read would wait for a writer.
        const bool regular = stat("DALK.DBF", &st) == 0 && S_ISREG(st.st_mode);
        const Bytes before = regular ? ReadBytes("DALK.DBF") : Bytes();
        for (const char* keys : kActions) {
            SCOPED_TRACE(keys);
            FakeClearLineOutput();
            ConsoleReset();
            std::string screen;
            // The sysop's screen is copied at the moment the caller sees the message, before
            // further keys can change it.
            WhenShown(kListUnavailable, [&] {
                screen = SysopScreen();
                FakeKeys(" Q");
            });
            EXPECT_EQ(Run(keys), 0);
            // An action that never fired would otherwise stay for the next round and refer to a
            // screen variable that is gone.
            TimedActions().clear();
            EXPECT_EQ(CountOf(Transcript(), kListUnavailable), 1u) << Transcript();
            EXPECT_EQ(CountOf(screen, "dBase error"), 1u) << screen;
            EXPECT_NE(screen.find(c.sysopSees), std::string::npos) << screen;
            if (regular) {
                EXPECT_EQ(ReadBytes("DALK.DBF"), before) << "nothing written";
            }
            EXPECT_NE(access("DALK.TXT", F_OK), 0);
        }
        // Index files must not appear either, as they would be built from a table that was
        // refused.
        for (const char* ndx : {"NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) {
            EXPECT_NE(access(ndx, F_OK), 0) << ndx;
        }
    }
}

TEST_F(ForeignTableTest, MoreFieldsAndOtherWidthsKeepWorking) {
    std::vector<TestField> fields = DoorFields();
    fields[0].width = 50;  // NAME wider
    fields[2].width = 20;  // SYSOP narrower
    // The extra field goes in after SYSOP, so the later fields move up one place and can only be
    // found by name.
    fields.insert(fields.begin() + 3, {"EXTRA", 9});
    WriteBytes("DALK.DBF", BuildDbf(fields, {Record(fields)}));
    EXPECT_EQ(Run("A" + Answers(kNew) + "Y B Q"), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 2u);
    // Values are padded to the widths of this table, 50 and 20, not to the door's own 35 and 30.
    EXPECT_EQ(boards[1].name, Padded("New name", 50));
    EXPECT_EQ(boards[1].sysop, Padded("Joe Caller", 20));
    EXPECT_NE(Transcript().find("\r\n  2 New name "), std::string::npos);
    FakeClearLineOutput();
    EXPECT_EQ(Run("E2\r" + Answers(kNew) + "Y D2\rY Q"), 0);
    EXPECT_EQ(Boards().size(), 1u);
}

// Another program marked record 2 deleted without packing.
TEST_F(ForeignTableTest, RecordsMarkedDeletedAreLeftOutAndCannotBePicked) {
    AddBoards({Board(1, "Joe Caller"), Board(2, "Joe Caller"), Board(3, "Joe Caller")});
    Bytes file = ReadBytes("DALK.DBF");
    // Skipping the header and one whole record leads to the flag byte of record 2, where "*" means
    // deleted.
    file[kBbsHeaderLength + kBbsRecordLength] = '*';
    WriteBytes("DALK.DBF", file);

    EXPECT_EQ(Run("B L Q"), 0);
    std::string t = Transcript();
    EXPECT_NE(t.find("\r\n  1 Board 1 "), std::string::npos);
    EXPECT_NE(t.find("\r\n  3 Board 3 "), std::string::npos);
    EXPECT_EQ(t.find("Board 2"), std::string::npos) << "neither in the list nor in DALK.TXT";
    const Bytes text = ReadBytes("DALK.TXT");
    EXPECT_EQ(std::string(text.begin(), text.end()).find("Board 2"), std::string::npos);

    // Board 2 belongs to the caller, so the refusal here comes from the deletion mark and not from
    // the name.
    for (const char* keys : {"E2\r Q", "D2\r Q"}) {
        SCOPED_TRACE(keys);
        FakeClearLineOutput();
        EXPECT_EQ(Run(keys), 0);
        EXPECT_NE(FromTheList().find(kNotYours), std::string::npos);
        EXPECT_EQ(ReadBytes("DALK.DBF"), file);
    }
    FakeClearLineOutput();
    EXPECT_EQ(Run("E3\r" + Answers(kNew) + "Y Q"), 0);
    const std::vector<BbsEntry> boards = Boards();
    // The marked record still counts, so the edit did not pack the table and board 3 kept its
    // number.
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(boards[2].name, Padded("New name", 35));
}

TEST_F(ForeignTableTest, BoardsPastNumber32767CanBeEditedAndDeleted) {
    std::vector<BbsEntry> boards;
    // 32767 is the highest signed 16-bit number; 40000 held in 16 bits would turn into -25536.
    for (int i = 1; i <= 40000; ++i) boards.push_back(Board(i, i >= 39999 ? "Joe Caller" : "X"));
    AddBoards(boards);
    // The "n" stops the list at its first page prompt, so the number can be typed at once.
    EXPECT_EQ(Run("En40000\r" + Answers(kNew) + "Y Q"), 0);
    EXPECT_NE(Transcript().find("ID nr. 40000"), std::string::npos);
    EXPECT_EQ(Boards()[39999].name, Padded("New name", 35));
    FakeClearLineOutput();
    EXPECT_EQ(Run("Dn39999\rY Q"), 0);
    EXPECT_NE(Transcript().find("ID nr. 39999: Board 39999\r\n"), std::string::npos);
    const std::vector<BbsEntry> after = Boards();
    ASSERT_EQ(after.size(), 39999u);
    // Record 39998 lies before the deleted one and stays; the former 40000, renamed above, moves
    // down to 39999.
    EXPECT_EQ(after[39997].name, Padded("Board 39998", 35));
    EXPECT_EQ(after[39998].name, Padded("New name", 35));
}

}  // namespace
