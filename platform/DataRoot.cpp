/*
 * Derives the data root and its dbfs and zvuk folders from a given path, from a program's first
 * argument or from the current folder, and tests whether a new file can be made in zvuk.
 */
#include "platform/DataRoot.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "platform/PathResolver.h"

std::string g_strRootDir;
std::string g_strDbfsDir;
std::string g_strZvukDir;

void SetDataRoot(const std::string& root) {
    g_strRootDir = path::WithTrailingSeparator(root);
    g_strDbfsDir = g_strRootDir + "dbfs\\";
    g_strZvukDir = g_strRootDir + "zvuk\\";
}

void SetDataRootFromArgs(const std::vector<std::string>& args) {
    if (!args.empty() && !args[0].empty()) {
        SetDataRoot(args[0]);
        return;
    }
    char buf[PATH_MAX];
    // When getcwd fails, the relative root "." is used.
    SetDataRoot(getcwd(buf, sizeof buf) ? buf : ".");
}

bool ZvukWritable() {
    const std::string file = path::Resolve(g_strZvukDir + "tmp.bum");
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    return true;
}
