// A door session on the test doubles: the clock at 10:00:00 when the session starts, the
// door's window on rows 1 to 23, and helpers to put a caller on the line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/interact/key_input.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "door_test_env.h"
#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/console.h"

class InteractTest : public ::testing::Test {
  protected:
    void SetUp() override { DoorTestStart(); }

    // A caller on line at the speed; plain output (no colour sequences) unless asked.
    static void StartRemote(int32_t baudRate, bool ansi = false) {
        FakeLineEnabled(true);
        gSession.baudRate = baudRate;
        gSession.comPort = 1;
        gSession.ansiGraphics = ansi;
        TestComOpen(1);
    }
};

// An 80-column row holding the texts at their columns (from 1), blank elsewhere.
inline std::string RowWith(const std::vector<std::pair<int, std::string>>& texts) {
    std::string row(kScreenColumns, ' ');
    for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
    return row;
}
