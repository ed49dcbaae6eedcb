// The local ANSI interpreter: the escape sequences of screen output, on the local screen.
#pragma once

#include <cstdint>
#include <string_view>

// Interprets one byte of screen output on the local screen.
void LocalAnsiChar(uint8_t c);
// Interprets every byte of a text (at most 255 are taken).
void LocalAnsiWrite(std::string_view text);
// Forgets any collected sequence and the saved cursor position.
void LocalAnsiReset();
