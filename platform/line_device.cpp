// The open line device and the way to open one.
#include "platform/line_device.h"

LineDevice* gLineDevice = nullptr;

namespace {
LineDevice* NoLine(int) { return nullptr; }
}  // namespace

LineDevice* (*gLineOpen)(int port) = NoLine;
