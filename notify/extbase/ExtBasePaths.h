// The external base's files under the data root's "EXT_DBF" folder. Names that
// come from the control record, a script or an import become paths only
// through these, and only when they are plain names inside their folder.
//
//   EXT_DBF\DBFS\start.dbf      the control record
//   EXT_DBF\DBFS\zero.dbf       the empty base shown while none is handed over
//   EXT_DBF\DBFS\<name>.dbf     a base
//   EXT_DBF\WAVE\<value>.wav    a recorded phrase of a script's "FIL" line
//   EXT_DBF\REP<name>.txt       the report of a base
#pragma once
#include <string>

namespace extbase {

std::string Folder();          // "<root>EXT_DBF"
std::string DbfsFolder();      // "<root>EXT_DBF/DBFS"
std::string ControlPath();     // start.dbf
std::string ZeroBasePath();    // zero.dbf
// A base of that name; false (and `out` empty) for a name that is not a plain file name.
bool BasePath(const std::string& name, std::string& out);
// The report of a base; false for an unsafe name.
bool ReportPath(const std::string& name, std::string& out);
// The phrase file of a "FIL" value: a plain file name (".wav" added) inside
// "EXT_DBF\WAVE"; false for anything else (a path, "..", an absolute name).
bool PhrasePath(const std::string& value, std::string& out);

// A number that may be dialled: not empty, digits, "*" and "#" only.
bool IsDialNumber(const std::string& number);

}  // namespace extbase
