// How the caller's line is hung up, told in words (for --check).
#pragma once

#include <string>

#include "platform/line_setting.h"

// The kind of the line the setting names and how the door's hang-up ends it.
std::string LineHangUpDescription(const LineSetting& line);
