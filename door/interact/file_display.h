// The display of text and ANSI screen files on both screens.
#pragma once

#include <string_view>

// Shows the file line by line (a Ctrl-Z or its end ends it); paged, it asks every 24 lines
// whether to stop, go on without asking, or show the next page. A file that is missing
// shows nothing; a read that fails once the file is open ends with the disk read error.
void DoorShowFile(std::string_view fileName, bool paged);
