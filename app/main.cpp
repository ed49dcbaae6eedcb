// The dalk executable: the listing door's program body.
#include "app/program_body.h"

int main(int argc, char** argv) {
    return DalkMain(argc, argv);
}
