// Paths of list files and voice messages under the data root.
#include "notify/tables/ListFiles.h"

#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace listfiles {

std::string ListFolder(const std::string& dataRoot) { return path::Resolve(path::Join(dataRoot, "spisopov")); }
std::string MessageFolder(const std::string& dataRoot) { return path::Resolve(path::Join(dataRoot, "opovwave")); }

bool ListFilePath(const std::string& dataRoot, const std::string& dbfname, std::string& out) {
    // Trimmed first, so a padded register value such as "SP000001  " still names its file.
    const std::string name = txt::Trim(dbfname);
    if (!path::IsSafeName(name)) return false;
    // ".dbf" is added after the safe-name check; ResolveInside decides whether the result stays in
    // the folder.
    return path::ResolveInside(ListFolder(dataRoot), name + ".dbf", out);
}

bool MessageFilePath(const std::string& dataRoot, const std::string& name, std::string& out) {
    const std::string n = txt::Trim(name);
    if (!path::IsSafeName(n)) return false;
    return path::ResolveInside(MessageFolder(dataRoot), n, out);
}

bool IsTypedNameSafe(const std::string& name) {
    // Leading or trailing blanks reject the name instead of being trimmed, so the file made is
    // exactly the name typed.
    if (!path::IsSafeName(name) || name != txt::Trim(name)) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string("*?:<>|\"").find(c) != std::string::npos) return false;
    return true;
}

}  // namespace listfiles
