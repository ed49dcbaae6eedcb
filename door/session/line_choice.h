// The caller's line as the start-up chose it, for the line layer to open.
#pragma once

#include <cstdint>
#include <string>

// The line of the session: "stdio", "fd:N", "tcp:HOST:PORT" or a device path, each perhaps
// followed by ",telnet". Empty: the port's own line (DALK_COM<n>, else /dev/ttyS(n-1)).
extern std::string gLineSpec;
// Why that line was chosen (shown by --check).
extern std::string gLineReason;

// DALK_LINE names the caller's line whatever the drop file said: the session becomes remote,
// on port 1 when the drop file named none, at the locked or the drop file's speed, else 38400.
// Not called for a local logon.
void DoorChooseLine();

// The line of a DOOR32.SYS comm type (0 local, 1 serial, 2 telnet) and comm handle; sets
// comPort, gLineSpec and gLineReason, and baudRate (the file's speed) for a remote session.
void DoorLineFromDoor32(int32_t commType, int32_t handle, int32_t baudRate);

// The line that the session would open, and why (for --check).
std::string DoorLineDescription();

// Forgets the choice (tests).
void LineChoiceResetState();
