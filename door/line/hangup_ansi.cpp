// Hang-up and ANSI probe (in progress: a local session needs neither).
#include "door/line/hangup_ansi.h"

#include "door/session/door_session.h"

void DoorHangUp() {}
bool DoorDetectAnsi() { return gSession.baudRate == 0 ? true : gSession.ansiGraphics; }
void ComSendModemString(std::string_view) {}
int16_t ComWaitChar(uint16_t) { return -1; }
