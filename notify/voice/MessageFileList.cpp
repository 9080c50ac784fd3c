// Listing and probing the voice messages.
#include "notify/voice/MessageFileList.h"

#include <cstdio>

#include "notify/tables/ListFiles.h"
#include "platform/FileSys.h"

namespace msgfiles {

std::vector<std::string> List(const std::string& dataRoot) {
    std::vector<std::string> names;
    for (const fsys::DirEntry& e : fsys::ListDir(listfiles::MessageFolder(dataRoot), "*.wav"))
        if (!e.isDirectory) names.push_back(e.name);
    return names;
}

bool CanRead(const std::string& dataRoot, const std::string& name) {
    std::string p;
    // A name that does not resolve inside the messages folder fails before any open. A file
    // shorter than 4 bytes also counts as unreadable.
    if (!listfiles::MessageFilePath(dataRoot, name, p)) return false;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    char head[4];
    const bool ok = std::fread(head, 1, 4, f) == 4;
    std::fclose(f);
    return ok;
}

}  // namespace msgfiles
