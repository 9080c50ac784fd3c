/*
 * Holds the program-wide values; the reset restores only the session state, so the data root, its
 * DBFS path and the start-up folder survive it.
 */
#include "viewer/ViewerGlobals.h"

#include "platform/PathResolver.h"

namespace viewer {

std::string g_strDataRoot;
std::string g_strDbfsPath;
std::string g_strCurDir;
std::string g_strFilter;
bool g_bReadOnly = false;
int g_nRights = RIGHTS_FULL;
bool g_bPlayAll = false;

void ResetViewerGlobals() {
    g_strFilter.clear();
    g_bReadOnly = false;
    g_nRights = RIGHTS_FULL;
    g_bPlayAll = false;
}

// With an empty data root, the path handed to Resolve is just "\\zvuk".
std::string ZvukFolder() { return path::Resolve(g_strDataRoot + "\\zvuk"); }

}  // namespace viewer
