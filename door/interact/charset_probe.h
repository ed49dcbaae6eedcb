// The probe that tells a terminal decoding UTF-8 from one showing the PC character set.
#pragma once

// Chooses the caller's character set after the ANSI probe: DALK_CHARSET when it names
// one; else, for an ANSI terminal, one two-byte UTF-8 character between two cursor
// requests (it moves a UTF-8 terminal one column, a PC one two), erased again afterwards;
// a missing answer, and every caller without ANSI, gets the PC character set. Keys typed
// meanwhile are kept.
void DoorDetectCharset();
