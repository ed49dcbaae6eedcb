// The listing door's program body (in progress).
#include "app/program_body.h"

#include "platform/process.h"

int DalkMain(int, char**) { ProcessEnd(0); }
