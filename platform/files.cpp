// File names the DOS way, and the file system seam (filled by PlatformInstall).
#include "platform/files.h"

FileSystem gFiles{};

std::string FilesDosToUnix(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}
