/*
 * Builds the external base's file paths under the data root, and turns a name from outside into a
 * path only when it is a plain file name that resolves inside its folder. BasePath, ReportPath and
 * PhrasePath each trim the name and refuse it when it holds a backslash or path::IsSafeName
 * rejects it. They then add their prefix or extension and pass the result to Inside, which checks
 * it again and resolves it within the folder. IsDialNumber only looks at the characters of a
 * number.
 */
#include "notify/extbase/ExtBasePaths.h"

#include "platform/DataRoot.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace extbase {

std::string Folder() { return path::Resolve(g_strRootDir + "EXT_DBF"); }
std::string DbfsFolder() { return path::Resolve(g_strRootDir + "EXT_DBF\\DBFS"); }
std::string ControlPath() { return path::Join(DbfsFolder(), "start.dbf"); }
std::string ZeroBasePath() { return path::Join(DbfsFolder(), "zero.dbf"); }

namespace {
// Checks the whole file name once more after the prefix and extension are added, and clears `out`
// first, so every refusal leaves it empty.
bool Inside(const std::string& folder, const std::string& file, std::string& out) {
    out.clear();
    if (!path::IsSafeName(file) || file.find('\\') != std::string::npos) return false;
    std::string resolved;
    if (!path::ResolveInside(folder, file, resolved)) return false;
    out = resolved;
    return true;
}
}  // namespace

bool BasePath(const std::string& name, std::string& out) {
    const std::string n = txt::Trim(name);
    if (!path::IsSafeName(n) || n.find('\\') != std::string::npos) {
        out.clear();
        return false;
    }
    return Inside(DbfsFolder(), n + ".dbf", out);
}

bool ReportPath(const std::string& name, std::string& out) {
    const std::string n = txt::Trim(name);
    if (!path::IsSafeName(n) || n.find('\\') != std::string::npos) {
        out.clear();
        return false;
    }
    return Inside(Folder(), "REP" + n + ".txt", out);
}

bool PhrasePath(const std::string& value, std::string& out) {
    const std::string v = txt::Trim(value);
    if (!path::IsSafeName(v) || v.find('\\') != std::string::npos) {
        out.clear();
        return false;
    }
    return Inside(path::Resolve(g_strRootDir + "EXT_DBF\\WAVE"), v + ".wav", out);
}

// Example: "*123#" passes, "+7123" fails at the "+", and "" fails at once.
bool IsDialNumber(const std::string& number) {
    if (number.empty()) return false;
    for (char c : number)
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#')) return false;
    return true;
}

}  // namespace extbase
