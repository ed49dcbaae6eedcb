// The door's start-up and shutdown, and the start-up failure convention.
#pragma once

#include <string_view>

// Reads the command line, the configuration and the drop file (or takes a local logon),
// opens the caller's line and prepares both screens. Returns only when ready.
void DoorStart(int argc, char** argv);
// Runs once at every end of the program: releases the line, clears the status rows.
void DoorShutdown();
// Two BELs and "\xFE " + message on the local screen only, then exit code 0.
[[noreturn]] void DoorAbort(std::string_view message);
