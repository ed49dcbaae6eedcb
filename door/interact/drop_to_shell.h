// The sysop's drop to the command interpreter while the caller stays on line.
#pragma once

void DropToDos();
