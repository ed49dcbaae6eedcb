// The door's start-up, its shutdown and the start-up failure convention.
#pragma once

#include <string_view>

#include "door/session/door_session.h"
#include "door/session/session_state.h"

// The start-up's first steps, shared by the door and --check: the multitasker and video
// facts, the configuration, the drop file or the local logon, and the IRQ parameter.
SessionStatus DoorReadSession(int argc, char** argv, DoorSession& session, SessionStart& start);
// Reads the command line, the configuration and the drop file (or takes a local logon),
// opens the caller's line and prepares both screens. Returns only when ready.
void DoorStart(int argc, char** argv);
// Runs once at every end of the program: releases the line, clears the status rows.
void DoorShutdown();
// Two BELs and "\xFE " + message on the local screen only, then exit code 0.
[[noreturn]] void DoorAbort(std::string_view message);
// Lets the next start-up run its shutdown again (tests run many start-ups).
void DoorStartResetState();
