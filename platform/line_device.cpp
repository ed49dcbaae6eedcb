// The open line device and the way to open one.
#include "platform/line_device.h"

#include "platform/line_open.h"

LineDevice* gLineDevice = nullptr;

LineDevice* (*gLineOpen)(const LineSetting& line) = LineOpenSetting;
