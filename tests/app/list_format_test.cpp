// The list's writers (DALK.TXT layout, CSV, JSON, the web page) and readers, on boards
// with quotes, commas, CP437 high and control bytes, empty fields and full widths; and
// every board read back from what the writers wrote.
#include "app/list_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/list_read.h"

namespace {

// The record bytes of a board, laid out as DALK.DBF holds it.
std::vector<uint8_t> Record(const BbsEntry& e) {
    // Starting from blanks gives short and empty fields their padding, as the writers expect
    // fixed-width fields.
    std::vector<uint8_t> r(kBbsRecordLength, ' ');
    for (const BbsField& f : kBbsFields) {
        const std::string& v = e.*f.member;
        // A value longer than its field is cut here, so it cannot run into the field behind it.
        std::memcpy(r.data() + f.offset, v.data(), std::min<size_t>(v.size(), f.width));
    }
    return r;
}

// The writers find a field in the raw record by its offset and width, so these places must come
// from the same kBbsFields table that Record uses.
ListWriter Writer(ListFormat format) {
    ListWriter w;
    w.format = format;
    for (int i = 0; i < kBbsFieldCount; ++i) {
        w.places.fields[i] = {static_cast<uint16_t>(kBbsFields[i].offset),
                              static_cast<uint16_t>(kBbsFields[i].width)};
    }
    // The title holds markup on purpose: the web page has to escape it just as it does the fields.
    w.page = {"Dalk & <Friends>", "2026-12-25T10:00:00+00:00"};
    return w;
}

// The calls must come in this order: the head, each board with its record number counted from 1,
// then the end. An empty list makes only the first and last call.
std::string Write(ListFormat format, const std::vector<BbsEntry>& boards) {
    ListWriter w = Writer(format);
    ListBuffer out;
    ListWriteHead(w, out);
    int32_t n = 0;
    for (const BbsEntry& e : boards) ListWriteBoard(w, ++n, Record(e).data(), out);
    ListWriteEnd(w, out);
    // The text is copied because the buffer ends with this function.
    return std::string(out.Text());
}

// Collects the boards that were refused too: such a row comes back with its fault set, and the
// loop ends only when ListReadRow returns false. The one row is used again for each board, so a
// field empty in this board must not keep the value of the last one, as with the empty baud rate
// that follows 14400 in kBoards.
std::vector<ListRow> Read(const std::string& text) {
    ListReader r;
    r.text = text;
    std::vector<ListRow> rows;
    ListRow row;
    while (ListReadRow(r, row)) rows.push_back(row);
    return rows;
}

// NAME is 35 wide, so this fills it exactly; a name of 36 is refused in the reader tests below.
const std::string k35(35, 'N');
// Boards whose fields a writer could get wrong: separators, quotes, markup, CP437 high
// bytes (0x81 u-umlaut, 0xE1 sharp s), control bytes (0x01, 0x0A, 0x09), empty fields, full
// widths and blanks at the start.
const std::vector<BbsEntry> kBoards = {
    {"Comma, \"Quote\" BBS", "M\x81nchen",
     "Stra\xE1"
     "e",
     "2400", "", "+49-89-1", "a,b", "2:1/1"},
    {k35, std::string(28, 'L'), std::string(30, 'S'), "14400", std::string(40, 'M'),
     std::string(15, '9'), std::string(40, 'O'), std::string(12, 'F')},
    {"<script>alert(1)</script>", "\" onmouseover=\"x", "Tab\there", "",
     "Line\x0A"
     "break",
     "\x01 smile", "back\\slash", ""},
    {"  Leading blanks", "", "", "", "", "", "", ""},
};

// A comma or a quote puts the field in quotes, and quotes inside it are doubled. High bytes become
// UTF-8: 0x81 gives C3 BC. Control bytes become the signs CP437 shows for them, so 0x0A gives E2
// 97 99 and no raw line feed splits the row.
TEST(ListWriters, CsvQuotesWhatNeedsItAndGivesUnicode) {
    const std::string csv = Write(ListFormat::kCsv, {kBoards[0], kBoards[2]});
    EXPECT_EQ(csv,
              "RECNO,NAME,LOCATION,SYSOP,MAXBAUD,MDM_EQUIP,PHONE_NR,OTHER_INFO,FIDO_ADDR\r\n"
              "1,\"Comma, \"\"Quote\"\" BBS\",M\xC3\xBCnchen,Stra\xC3\x9F"
              "e,2400,,+49-89-1,\"a,b\","
              "2:1/1\r\n"
              "2,<script>alert(1)</script>,\"\"\" onmouseover=\"\"x\",Tab\xE2\x97\x8Bhere,,"
              "Line\xE2\x97\x99"
              "break,\xE2\x98\xBA smile,back\\slash,\r\n");
}

// Control bytes turn into their CP437 signs here as well, which leaves only the quote and the
// backslash to be escaped in these fields.
TEST(ListWriters, JsonEscapesQuotesAndBackslashes) {
    const std::string json = Write(ListFormat::kJson, {kBoards[2]});
    EXPECT_EQ(json,
              "[\n{\"RECNO\":1,\"NAME\":\"<script>alert(1)</script>\",\"LOCATION\":\"\\\" "
              "onmouseover=\\\"x\",\"SYSOP\":\"Tab\xE2\x97\x8Bhere\",\"MAXBAUD\":\"\","
              "\"MDM_EQUIP\":\"Line\xE2\x97\x99"
              "break\",\"PHONE_NR\":\"\xE2\x98\xBA smile\","
              "\"OTHER_INFO\":\"back\\\\slash\",\"FIDO_ADDR\":\"\"}\n]\n");
    // Without boards only the brackets remain; the line break after the opening one appears only
    // when a board follows.
    EXPECT_EQ(Write(ListFormat::kJson, {}), "[]\n");
}

TEST(ListWriters, TheWebPageEscapesEveryField) {
    const std::string html = Write(ListFormat::kHtml, kBoards);
    // Quotes are escaped along with the angle brackets, so the text would do no harm inside an
    // attribute either.
    EXPECT_NE(html.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;<td>&quot; onmouseover=&quot;x"),
              std::string::npos);
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("<h1>Dalk &amp; &lt;Friends&gt;</h1>"), std::string::npos);
    EXPECT_NE(html.find("2026-12-25T10:00:00+00:00"), std::string::npos);
    EXPECT_NE(html.find("<p>4 boards.</p>"), std::string::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
    // Self-contained: nothing is fetched from anywhere.
    for (const char* outside : {"src=", "href=", "http:", "https:", "@import", "url("}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
}

TEST(ListWriters, TxtIsTheDalkTxtLayoutWithControlBytesShownAsQuestionMarks) {
    const std::string txt = Write(ListFormat::kTxt, {kBoards[2]});
    const std::string dashes(79, '-');
    // The two opening lines take 16 and 42 characters with their line ends, 58 together, and the
    // 79 dashes follow.
    EXPECT_EQ(txt.substr(0, 58 + 79),
              "File: DALK.TXT\r\nContents: List of Bulletin Board Systems\r\n" + dashes);
    // Every field stands on a line of its own at full width: 10 characters and 30 blanks make the
    // 40 of MDM_EQUIP, and below 8 and 22 make the 30 of SYSOP. A raw 0x0A would add a line and
    // shift the fields after it.
    EXPECT_NE(txt.find("\r\nLine?break" + std::string(30, ' ') + "\r\n"), std::string::npos);
    EXPECT_NE(txt.find("\r\nTab?here" + std::string(22, ' ') + "\r\n"), std::string::npos);
    EXPECT_TRUE(txt.ends_with(dashes + "\r\nEnd of info\r\n"));
}

// What the writers wrote, read back: the same boards (without their padding), for every
// format; DALK.TXT shows control bytes as "?", so its boards here hold none.
TEST(ListReaders, ReadBackWhatTheWritersWrote) {
    for (ListFormat f : {ListFormat::kCsv, ListFormat::kJson, ListFormat::kTxt}) {
        SCOPED_TRACE(static_cast<int>(f));
        std::vector<BbsEntry> boards = kBoards;
        if (f == ListFormat::kTxt) boards.erase(boards.begin() + 2);
        // The comparison is with the original CP437 bytes, so the readers have to turn the UTF-8
        // back: C3 BC into 0x81, and the sign for 0x0A into that byte.
        const std::vector<ListRow> rows = Read(Write(f, boards));
        ASSERT_EQ(rows.size(), boards.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].fault, "");
            for (const BbsField& field : kBbsFields) {
                std::string want = boards[i].*field.member;
                // Only blanks at the end go; those in front of "Leading blanks" must survive the
                // trip. For an empty or all-blank value the search gives npos, npos + 1 is 0, and
                // the whole text is erased.
                want.erase(want.find_last_not_of(' ') + 1);
                EXPECT_EQ(rows[i].entry.*field.member, want) << field.name;
            }
        }
    }
}

// An empty fault in rows stands for a board that must be accepted.
struct BadRowCase {
    const char* what;
    std::string text;
    std::vector<std::pair<int64_t, std::string>> rows;  // line and the start of the fault
};

TEST(ListReaders, NameTheLineOfEveryBoardTheyRefuse) {
    const std::string head = "NAME,PHONE_NR,LOCATION\r\n";
    const BadRowCase cases[] = {
        {"csv: too long, no CP437 form, a field short",
         head + "Good,1,x\r\n" + std::string(36, 'n') +
             ",2,x\r\nEuro \xE2\x82\xAC,3,x\r\n"
             "Short,4\r\n\"Multi\r\nline\",5,x\r\nLast,6,y\r\n",
         {{2, ""},
          {3, "NAME is 36 characters"},
          {4, "NAME: the character U+20AC"},
          {5, "2 fields where"},
          {6, "NAME: a control character"},
          {8, ""}}},
        {"csv: Latin-1 bytes, a character cut short by the next one",
         head + "S\xE3o Paulo,1,x\r\nM\xC3\xBCnchen,2,Stra\xDF"
                "e\r\n",
         {{2, "NAME: broken UTF-8"}, {3, "LOCATION: broken UTF-8"}}},
        {"csv: an unclosed quote",
         head + "Good,1,x\n\"open,2,x\n",
         {{2, ""}, {3, "a quoted field is not closed"}}},
        {"csv: no NAME column", "A,B\r\n1,2\r\n", {{1, "the first row must name"}}},
        {"csv: a byte-order mark and an empty name",
         "\xEF\xBB\xBFNAME\n\nx\n \n",
         {{3, ""}, {4, "NAME is empty"}}},
        {"json: a number, null, unknown keys, a surrogate pair",
         "[{\"name\":\"A\",\"MAXBAUD\":14400,\"SYSOP\":null,\"other\":1},\n"
         "{\"NAME\":\"\\ud83d\\ude00\"},\n{\"NAME\":\"\\u00fc\\n\"}]",
         {{1, ""}, {2, "NAME: the character U+1F600"}, {3, "NAME: a control character"}}},
        {"json: broken in the middle",
         "[\n{\"NAME\":\"A\"},\n{\"NAME\" \"B\"}\n]",
         {{2, ""}, {3, "broken JSON"}}},
        {"txt: a board a line short",
         "File: DALK.TXT\r\nContents: x\r\n" + std::string(79, '-') +
             "\r\nA\r\nl\r\nb\r\ns\r\n"
             "m\r\np\r\no\r\n" +
             std::string(79, '-') + "\r\nB\r\nl\r\nb\r\ns\r\nm\r\np\r\no\r\nf\r\n" +
             std::string(79, '-') + "\r\nEnd of info\r\n",
         {{4, "the board has 7 lines"}, {12, ""}}},
    };
    for (const BadRowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ListRow> rows = Read(c.text);
        // This must stop the case on a mismatch, as the loop below indexes c.rows with the same i.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].line, c.rows[i].first);
            // Any text starts with an empty one, so a board that must be accepted needs this exact
            // check of its own.
            if (c.rows[i].second.empty()) {
                EXPECT_EQ(rows[i].fault, "");
            } else {
                // Only the start is compared, which leaves the rest of the message free to change.
                EXPECT_TRUE(rows[i].fault.starts_with(c.rows[i].second)) << rows[i].fault;
            }
        }
    }
}

TEST(ListReaders, JsonNumberAndNullAreTexts) {
    const std::vector<ListRow> rows = Read("[{\"NAME\":\"A\",\"MAXBAUD\":14400,\"SYSOP\":null}]");
    ASSERT_EQ(rows.size(), 1u);
    // The number keeps its digits as written, and null reads like an empty field.
    EXPECT_EQ(rows[0].entry.maxBaud, "14400");
    EXPECT_EQ(rows[0].entry.sysop, "");
}

}  // namespace
