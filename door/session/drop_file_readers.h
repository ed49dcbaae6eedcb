// The drop-file readers, one per BBS kind. Each fills the caller's fields of the session
// record from the drop file in the drop-file directory and returns only on success; every
// failure ends the door with its message.
#pragma once

void ReadDoorSys();      // GAP: DOOR.SYS
void ReadDorinfoDef();   // RBBS: DORINFO1.DEF
void ReadCallinfoBbs();  // WC: CALLINFO.BBS
void ReadSfdoorsDat();   // SF: SFDOORS.DAT
void ReadPcboardSys();   // PCB: PCBOARD.SYS and the caller's record in USERS
void ReadChainTxt();     // WWIV: CHAIN.TXT
void ReadTribbsFile();   // TRIBBS: TRIBBS.SYS
void ReadDoor32Sys();    // DOOR32: DOOR32.SYS, which also names the caller's line
