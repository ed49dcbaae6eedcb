// The telnet layer of the caller's line: telnet commands taken out of what the caller
// sends, the byte 0xFF doubled in what the door sends. On only when the line asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/line/caller_line.h"
#include "platform/process.h"

// Turns the layer on; the offer of echo and suppressed go-ahead is appended to out.
void TelnetStart(std::string& out);
// True while the layer is on and not paused.
bool TelnetActive();
// Takes telnet commands out of received bytes in place and returns how many data bytes are
// left; IAC IAC is 0xFF, CR NUL and CR LF are CR. Answers for the peer go to replies.
int TelnetInput(uint8_t* bytes, int count, std::string& replies);
// Appends one byte for the line, 0xFF doubled while the layer is active.
void TelnetOutputByte(uint8_t b, std::string& out);
// Steps aside while a transfer program has the line (true) and comes back after (false);
// the parser starts afresh either way.
void TelnetPause(bool paused);
// The byte work for a transfer program run on pipes while the layer is active (nullptr
// when it is not: the program then gets the line itself). From the caller: commands out,
// IAC IAC undone, CR NUL undone only while the caller does not send binary. Towards the
// caller: 0xFF doubled, and CR followed by NUL while the door does not send binary. The
// parser starts afresh.
const LineRelay* TelnetTransferRelay();
int TelnetRelayFromCaller(uint8_t* bytes, int count, std::string& replies);
void TelnetRelayToCaller(const uint8_t* bytes, int count, std::string& out);
// Forgets the layer (tests).
void TelnetResetState();
