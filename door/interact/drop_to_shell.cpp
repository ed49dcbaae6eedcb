// The drop to the shell (not yet built: Alt-D does nothing).
#include "door/interact/drop_to_shell.h"

void DropToDos() {}
