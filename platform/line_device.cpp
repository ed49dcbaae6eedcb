// The open line device and the way to open one (set at start-up).
#include "platform/line_device.h"

LineDevice* gLineDevice = nullptr;

LineDevice* (*gLineOpen)(const LineSetting& line) = nullptr;
