// The program's own files, for --check: who may change the list (RURIDOZ.CFG), the table
// and its indexes, the screen files and the transfer program.
#pragma once

#include "door/door_check.h"

// Prints what was found in the node directory and adds each problem with its reason: the
// table or an index that exists but cannot be read and written by this user, a screen file
// that is missing or unreadable, DSZ.COM missing, or (for the lrzsz adapter DSZ.COM, a
// script) lrzsz's sz not on PATH.
void CheckProgramFiles(CheckProblems& found);
