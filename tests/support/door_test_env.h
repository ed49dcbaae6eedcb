// Puts every module's state back to that of a freshly started program.
#pragma once

void DoorTestReset();

// Installs the doubles and brings the door to where a start-up leaves it: the session
// started at 10:00:00, the output window rows 1 to 23, nothing else.
void DoorTestStart();

#include <cstdint>

// Opens port n as the start-up does: on the session's named line, else on the port's own.
void TestComOpen(int16_t port = 1);
