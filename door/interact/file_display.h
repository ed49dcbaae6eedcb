// The display of text and ANSI screen files on both screens.
#pragma once

#include <string_view>

// What the caller answered at the end of a page.
enum class PageAnswer { kStop, kNonstop, kContinue };

// Lines to a page of a paged display.
constexpr int kDoorPageLines = 24;

// The page prompt of paged displays: "<S>top, <N>onstop, <ENTER> to continue" in white, one
// of S, N or Enter (any case), and the prompt erased again unless the answer is to stop;
// the colour before it is set again.
PageAnswer DoorAskAtPageEnd();

// Shows the file line by line (a Ctrl-Z or its end ends it); paged, it asks every 24 lines
// whether to stop, go on without asking, or show the next page. A file that is missing
// shows nothing; a read that fails once the file is open ends with the disk read error.
void DoorShowFile(std::string_view fileName, bool paged);
