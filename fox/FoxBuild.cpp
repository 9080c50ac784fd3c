/*
 * Resolves the folder, creates it if missing (ignoring failure), and joins the table name plus
 * ".dbf".
 */
#include "fox/FoxBuild.h"

#include <filesystem>

#include "platform/PathResolver.h"

std::string FoxTablePathIn(const std::string& folder, const std::string& name) {
    std::string dir = path::Resolve(folder);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return path::Join(dir, name + ".dbf");
}
