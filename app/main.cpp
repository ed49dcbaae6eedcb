// The dalk executable: the platform it runs on, then the listing door's program body.
#include "app/program_body.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    PlatformInstall();
    return DalkMain(argc, argv);
}
