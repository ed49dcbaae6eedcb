// The choice of the caller's line: DALK_LINE, DOOR32.SYS's handle, or the port's own line
// (DALK_COM<n>, else /dev/ttyS(n-1)). DALK_TELNET=1 marks any of them as telnet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "platform/line_setting.h"

// DALK_LINE names the caller's line whatever the drop file said: the session becomes remote,
// on port 1 when the drop file named none, at the locked or the drop file's speed, else 38400.
// Not called for a local logon.
// Each drop-file value it replaces is noted in `changes` (for --check), when given.
void DoorChooseLine(DoorSession& session, std::vector<std::string>* changes = nullptr);

// The line of a DOOR32.SYS comm type (0 local, 1 serial, 2 telnet) and comm handle; sets
// comPort, the line and its reason, and baudRate (the file's speed) for a remote session.
void DoorLineFromDoor32(DoorSession& session, int32_t commType, int32_t handle, int32_t baudRate);

// The line of port n: what DALK_COM<n> names, else /dev/ttyS(n-1).
LineSetting DoorPortLine(int port);
// The line the session opens: the one chosen, else its port's; none for a port outside 1 to 4.
LineSetting DoorSessionLine(const DoorSession& session);
// The caller's line was named, not guessed: by DALK_LINE, by DOOR32.SYS's handle, or by
// the DALK_COM<n> of the session's port. False for the default device of a port and for a
// session without a line.
bool DoorLineNamed(const DoorSession& session);
// That line and why it was chosen (for messages and --check).
std::string DoorLineDescription(const DoorSession& session);

// Whether the door handles telnet on the session's line, and why (for --check).
std::string DoorTelnetDescription(const DoorSession& session);

// True when the caller's line will be the door's standard input or output, as far as the
// environment tells before any file is read (DALK_LINE, else any DALK_COM1..4). A local
// logon has no caller's line.
bool DoorStdioIsCallerLine(bool localLogon);
