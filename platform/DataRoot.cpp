#include "platform/DataRoot.h"

#include "platform/PathResolver.h"

std::string g_strRootDir;
std::string g_strDbfsDir;
std::string g_strZvukDir;

void SetDataRoot(const std::string& root) {
    g_strRootDir = path::WithTrailingSeparator(root);
    g_strDbfsDir = g_strRootDir + "dbfs\\";
    g_strZvukDir = g_strRootDir + "zvuk\\";
}
