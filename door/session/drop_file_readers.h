// The drop-file readers, one per BBS kind. Each fills the caller's fields of the session
// from the drop file in the drop-file directory, notes the files it read, and gives back
// the message the door ends with when the file is missing or does not read.
#pragma once

#include "door/session/drop_file.h"

SessionStatus ReadDoorSys(DropRead& read);      // GAP: DOOR.SYS
SessionStatus ReadDorinfoDef(DropRead& read);   // RBBS: DORINFO1.DEF
SessionStatus ReadCallinfoBbs(DropRead& read);  // WC: CALLINFO.BBS
SessionStatus ReadSfdoorsDat(DropRead& read);   // SF: SFDOORS.DAT
SessionStatus ReadPcboardSys(DropRead& read);   // PCB: PCBOARD.SYS and the caller's record in USERS
SessionStatus ReadChainTxt(DropRead& read);     // WWIV: CHAIN.TXT
SessionStatus ReadTribbsFile(DropRead& read);   // TRIBBS: TRIBBS.SYS
SessionStatus ReadDoor32Sys(
    DropRead& read);  // DOOR32: DOOR32.SYS, which also names the caller's line
