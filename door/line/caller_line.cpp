// The caller's line, the one record of the line layer.
#include "door/line/caller_line.h"

CallerLine gCallerLine;
