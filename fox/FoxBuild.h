// Helpers for the builders that make a program's tables in a folder (tests and demo data roots).
#pragma once
#include <string>

#include "fox/FoxDefs.h"

// The path of table `name` (".dbf" added) in `folder`; the folder is made when it does not exist yet.
std::string FoxTablePathIn(const std::string& folder, const std::string& name);

// Creates a new table of class T at `path` and its structural index from the class's tags.
template <class T>
bool FoxCreateWithTags(T& table, const std::string& path) {
    return table.Create(path, UM_EXCL | UM_RDWR) && table.Open(path, UM_EXCL | UM_RDWR) && table.CreateTags();
}
