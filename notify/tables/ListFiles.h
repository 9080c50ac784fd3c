// Where list files and voice messages live: "spisopov\<dbfname>.dbf" and
// "opovwave\<name>" under the data root. Names come from the register, from an
// operator or from another program, so every one passes the safe-name check
// and must stay inside its folder.
#pragma once
#include <string>

namespace listfiles {

// The folder "spisopov" ("opovwave") of a data root.
std::string ListFolder(const std::string& dataRoot);
std::string MessageFolder(const std::string& dataRoot);
// The path of list file `dbfname` (trimmed, ".dbf" added); false for a name
// that is empty or would lead outside the folder.
bool ListFilePath(const std::string& dataRoot, const std::string& dbfname, std::string& out);
// The path of message file `name` (with its extension); false as above.
bool MessageFilePath(const std::string& dataRoot, const std::string& name, std::string& out);
// A name an operator typed for a new file: the safe-name check, no "*?:<>|\"" characters.
bool IsTypedNameSafe(const std::string& name);

}  // namespace listfiles
