// The table engine's file layer, filled by PlatformInstall.
#include "platform/table_files.h"

TableFiles gTableFiles{};
