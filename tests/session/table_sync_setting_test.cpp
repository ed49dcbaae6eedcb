// DALK_SYNC: the three values in any letter case, empty for the default, and a start-up
// failure that names them for anything else.
#include "door/session/table_sync_setting.h"

#include <gtest/gtest.h>

namespace {

TEST(TableSyncSetting, ReadsTheThreeValuesAndRefusesOthers) {
    struct Case {
        const char* value;
        bool ok;
        TableSync sync;
    };
    const Case kCases[] = {
        {"", true, TableSync::Full},         {"full", true, TableSync::Full},
        {"FULL", true, TableSync::Full},     {"normal", true, TableSync::Normal},
        {"Normal", true, TableSync::Normal}, {"off", true, TableSync::Off},
        {"0", false, TableSync::Full},       {"fullest", false, TableSync::Full},
        {"no", false, TableSync::Full},      {" full", false, TableSync::Full},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        TableSync sync = TableSync::Full;
        const SessionStatus s = TableSyncParse(c.value, sync);
        EXPECT_EQ(s.ok(), c.ok) << s.failure;
        if (c.ok) {
            EXPECT_EQ(sync, c.sync);
        } else {
            EXPECT_NE(s.failure.find("full, normal or off"), std::string::npos);
        }
    }
}

}  // namespace
