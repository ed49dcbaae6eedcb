// The listing door's program body: start-up, the main menu and the access rule.
#pragma once

#include <cstdint>

#include "app/access_rules.h"

// The main menu's screen, for ANSI and for plain-text callers.
constexpr const char* kMenuScreenAnsi = "DALK.ANS";
constexpr const char* kMenuScreenPlain = "DALK.ASC";

// Runs the whole door for the command line; returns only for --help, --version and
// --check, with their exit code, else ends the program.
int DalkMain(int argc, char** argv);
// The door on the console already chosen: the door start-up with the table layer's error
// report on the local console, then the program body.
[[noreturn]] void DalkStart(int argc, char** argv);

// The body after the door start-up: names the door, reads the visiting-sysop level,
// probes for ANSI, makes sure the table exists and runs the main menu until the caller
// leaves; ends the program with exit code 0.
[[noreturn]] void ProgramBody();

// The level after the first "=" of RURIDOZ.CFG's first line; kNoVisitingSysop (no caller
// has the rights) when the file is missing, holds no number there or a negative one.
uint16_t ReadVisitingSysopLevel();

// The door's name, purpose and credits, then the pause.
void ShowAbout();
