// Paths under the data root, as the programs write them ("%sZVUK\\%s\\", "dbfs\\speak"),
// turned into Linux paths; and the check that a name taken from a table, a file,
// the network or an operator cannot lead outside the folder it belongs to.
#pragma once
#include <string>
#include <string_view>

namespace path {

// Backslashes become slashes, doubled separators collapse, trailing blanks of
// each name are dropped, and every component that exists is matched without
// regard to case (an exact match wins; among several others the first by name).
// A component that does not exist keeps its spelling, and so do those after it.
std::string Resolve(std::string_view programPath);

// One name of a folder or file: not empty, no separator, not "." or "..",
// not absolute, no NUL, and valid UTF-8 (no over-long form, surrogate or
// value above U+10FFFF, which a lax decoder would turn into a separator).
bool IsSafeName(std::string_view name);

// A relative name (components separated by "\" or "/") under `folder`. Every
// component must be a safe name, and the resolved path (symbolic links
// followed as far as they exist) must stay inside the folder. On success `out`
// is the resolved path; otherwise `why` (when given) says what was wrong.
bool ResolveInside(std::string_view folder, std::string_view relative, std::string& out,
                   std::string* why = nullptr);

// Whether `p` is the folder `folder` itself or lies inside it. Both are
// resolved as Resolve does, symbolic links followed as far as they exist, and
// "." and ".." of the names that do not exist yet taken as written.
bool IsSameOrInside(std::string_view folder, std::string_view p);

// The root with one trailing separator ("/" added when it ends in neither "/" nor "\").
std::string WithTrailingSeparator(std::string root);

// Joins two parts with one "/" between them.
std::string Join(std::string_view a, std::string_view b);

// The last component and everything before it.
std::string FileName(std::string_view p);
std::string DirName(std::string_view p);

}  // namespace path
