/*
 * Maps a requested path to the name stored on disk. An exact hit returns at once; otherwise the
 * last component's directory is scanned without regard to letter case.
 */
#include "platform/dbase/dbf_find_file.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

std::string DbfFindFile(std::string_view path) {
    std::string exact(path);
    struct stat st;
    if (stat(exact.c_str(), &st) == 0) return exact;
    size_t slash = exact.rfind('/');
    // A slash at position 0 is kept, so "/X.DBF" searches "/" and not an empty name.
    std::string dir = slash == std::string::npos ? "." : exact.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? exact : exact.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return exact;
    std::string found = exact;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, base.c_str()) == 0) {
            found = slash == std::string::npos ? std::string(e->d_name)
                                               : exact.substr(0, slash + 1) + e->d_name;
            // The first match in directory order wins.
            break;
        }
    }
    closedir(d);
    return found;
}
