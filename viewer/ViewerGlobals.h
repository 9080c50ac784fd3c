// Palomir's program-wide values: the data root and its "dbfs" folder, the
// folder it was started in, the last search filter, the read-only mode, the
// rights the administrator password gave, and the play-all mode. Set at
// start-up on the user-interface thread; the panes read them.
#pragma once
#include <string>

namespace viewer {

constexpr int RIGHTS_FULL = 0;     // no administrator password stored
constexpr int RIGHTS_LIMITED = 1;  // a password is stored and was not given
constexpr int RIGHTS_ADMIN = 2;    // the password was given

extern std::string g_strDataRoot;  // the data root, without a trailing separator
extern std::string g_strDbfsPath;  // g_strDataRoot + "\\DBFS\\"
extern std::string g_strCurDir;    // the current folder at start-up + "\\"
extern std::string g_strFilter;    // the filter last built by the search pane
extern bool g_bReadOnly;           // the register may not be written
extern int g_nRights;
extern bool g_bPlayAll;            // the grid plays one record after another

// Sets the start-up defaults (empty filter, writable, full rights, no play-all).
void ResetViewerGlobals();

// The data root's "zvuk" folder as a Linux path (found without regard to case).
std::string ZvukFolder();

}  // namespace viewer
