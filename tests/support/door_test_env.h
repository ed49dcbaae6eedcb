// Puts every module's state back to that of a freshly started program.
#pragma once

void DoorTestReset();

// Installs the doubles and brings the door to where a start-up leaves it: the session
// started at 10:00:00, the output window rows 1 to 23, the key layer's hooks in place.
void DoorTestStart();
