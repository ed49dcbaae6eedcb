// Small text and screen helpers that the listing door's screens share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The pause prompt; PauseForKey erases exactly its length.
constexpr std::string_view kPausePrompt = "Press (Enter) to continue:";

// True when anything (file, directory or other) exists under the name or a letter-case
// variant of it.
bool FileExists(std::string_view name);
// The text without the spaces (code 32) at its start and end; other white space stays.
std::string TrimSpaces(std::string_view text);
// The text behind (81 - length) div 2 spaces, centred on an 80-column line.
std::string CenterText(std::string_view text);
// The text with each control byte (below 32, and 127) replaced by "?", so that table text
// written by another program never reaches a terminal as a control or escape sequence.
std::string VisibleText(std::string_view text);
// Takes back the last n characters on both screens (backspace, space, backspace each).
void EraseChars(int n);
// Shows the pause prompt in light magenta, waits for any key and erases the prompt.
void PauseForKey();
// How the list, the export, the edit and the delete end: colour 13, one empty line, the pause.
void EndWithPause();
// The prompt of the main menu and the download screen, in white: ten blanks, "[", the
// minutes left (at most 5 characters), " left]:=->".
void ShowMinutesPrompt();
// Blocks until a key is ready or no minutes are left (exactly 0); true when they ran out.
// A silent caller idles out as in any key wait.
bool WaitForKeyOrNoMinutes();
// Uppercases a key; only "a" to "z" change.
uint8_t UpperCaseKey(uint8_t key);

// What the wait of the main menu or the download screen gave: a key (upper-cased), and
// whether the minutes ran out (both may hold).
struct MenuKey {
    bool typed = false;
    uint8_t key = 0;
    bool noMinutes = false;
};
// The wait of the main menu and the download screen for a key that is one of `keys`
// (any key with a byte when `keys` is empty); other keys and the caller's named keys pass
// without effect. Ends without a key when no minutes are left.
MenuKey WaitForMenuKey(std::string_view keys = {});
// A yes/no question's key: "Y" is yes, Enter is the default, Esc and any other letter,
// digit or sign are no; control bytes and named keys are no answer and are passed over.
bool AskYesNo(bool enterMeansYes);
// The key of "More (Y/n):": "N" and Esc stop the list; Enter, PgDn and any other key
// with a byte go on; other named keys are passed over.
bool MoreGoesOn();
