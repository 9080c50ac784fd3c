// The data root of the running program and its two main folders. Set once at
// start-up, before any worker thread runs; read-only afterwards.
#pragma once
#include <string>
#include <vector>

extern std::string g_strRootDir;  // the data root, ending in a separator
extern std::string g_strDbfsDir;  // g_strRootDir + "dbfs\\"
extern std::string g_strZvukDir;  // g_strRootDir + "zvuk\\"

// Sets the three strings from a root given on a command line (a trailing
// separator is added when it lacks one).
void SetDataRoot(const std::string& root);

// The data root a program was started with: its first argument, otherwise the
// current folder (SetDataRoot of it).
void SetDataRootFromArgs(const std::vector<std::string>& args);

// The start-up's write test: the file "tmp.bum" can be made in the zvuk folder.
// On false errno tells why (ENOENT or ENOTDIR: the folder is missing).
bool ZvukWritable();
