// Puts every module's state back to that of a freshly started program.
#pragma once

void DoorTestReset();
