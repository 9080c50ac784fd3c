// The `finger` layout.
#include "shell/tables/FoxTblFinger.h"

// A single field, password, written in the same form as the other tables' layouts.
const char* const kFingerStru = "password:C:15:0";

CFoxTblFinger::CFoxTblFinger(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}
