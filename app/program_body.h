// The listing door's program body: start-up, the main menu and the access rule.
#pragma once

// Runs the whole door for the command line; returns only through the program's end.
int DalkMain(int argc, char** argv);
