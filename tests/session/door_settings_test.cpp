// The DALK_ settings as the environment gives them, and their listing for --check.
#include "door/session/door_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kNames[] = {"DALK_LINE",     "DALK_TELNET", "DALK_CHARSET",        "DALK_CONSOLE",
                              "DALK_SHELL",    "DALK_COM1",   "DALK_CONSOLE_SOCKET", "DALK_HTML",
                              "DALK_BBS_NAME", "DALK_SYNC"};

// Takes the listed variables out of the environment, so neither the shell that started the tests
// nor an earlier case can influence a result.
void Clear() {
    for (const char* name : kNames) unsetenv(name);
}

TEST(DoorSettings, EachSettingIsReadFromItsVariable) {
    struct Case {
        const char* what;
        const char* name;
        // nullptr leaves the variable unset, while \"\" sets it to an empty value. Both must give
        // the defaults.
        const char* value;
        DoorSettings expected;
    };
    // Builds an expected result from the defaults with one change, so a case names only the field
    // it is about.
    const auto with = [](auto change) {
        DoorSettings s;
        change(s);
        return s;
    };
    const Case kCases[] = {
        {"nothing set", "DALK_LINE", nullptr, DoorSettings{}},
        {"an empty value is unset", "DALK_LINE", "", DoorSettings{}},
        {"the shell allowed", "DALK_SHELL", "1", with([](DoorSettings& s) { s.shell = true; })},
        {"any other value keeps the shell off", "DALK_SHELL", "yes", DoorSettings{}},
        {"utf8 in any case", "DALK_CHARSET", "UTF-8",
         with([](DoorSettings& s) { s.charset = CharsetSetting::kUtf8; })},
        {"cp437", "DALK_CHARSET", "cp437",
         with([](DoorSettings& s) { s.charset = CharsetSetting::kCp437; })},
        {"an unknown set is auto", "DALK_CHARSET", "latin1", DoorSettings{}},
        {"the console", "DALK_CONSOLE", "/dev/tty3",
         with([](DoorSettings& s) { s.console = "/dev/tty3"; })},
        {"the watchers' socket", "DALK_CONSOLE_SOCKET", "off",
         with([](DoorSettings& s) { s.consoleSocket = "off"; })},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Without this the value of the case before would still be set, and a case expecting
        // defaults could fail.
        Clear();
        if (c.value != nullptr) setenv(c.name, c.value, 1);
        const DoorSettings s = DoorSettingsRead();
        // Four fields are compared, so a variable that wrongly changes one of the others among
        // them is noticed too.
        EXPECT_EQ(s.console, c.expected.console);
        EXPECT_EQ(s.consoleSocket, c.expected.consoleSocket);
        EXPECT_EQ(s.charset, c.expected.charset);
        EXPECT_EQ(s.shell, c.expected.shell);
    }
    // The environment belongs to the whole process, so the last case must not leave its variable
    // to later tests.
    Clear();
}

TEST(DoorSettings, TheListingNamesEverySettingSetOrNot) {
    Clear();
    setenv("DALK_LINE", "tcp:localhost:2323", 1);
    // An empty value has to be listed as unset, just as it is read.
    setenv("DALK_COM1", "", 1);
    const std::vector<std::string> lines = DoorSettingsReport();
    // Looks for a complete line at any place, so the order of the listing is left open.
    const auto has = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("DALK_LINE=tcp:localhost:2323"));
    EXPECT_TRUE(has("DALK_COM1 is unset"));
    for (const char* name :
         {"DALK_TELNET", "DALK_CHARSET", "DALK_CONSOLE", "DALK_CONSOLE_SOCKET", "DALK_SHELL",
          "DALK_HTML", "DALK_BBS_NAME", "DALK_SYNC", "DALK_COM2", "DALK_COM3", "DALK_COM4"}) {
        EXPECT_TRUE(has(std::string(name) + " is unset")) << name;
    }
    // Nine settings have one line each: DALK_LINE and the eight names from DALK_TELNET to
    // DALK_SYNC in the loop. Each port adds one DALK_COM line. The count catches extra or repeated
    // lines, which the searches above would miss.
    EXPECT_EQ(lines.size(), 9u + kDoorPorts);
    Clear();
}

}  // namespace
