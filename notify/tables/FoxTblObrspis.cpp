// The layout of a list file.
#include "notify/tables/FoxTblObrspis.h"

const char* const kObrspisStru = "uninum:N:6:0";

CFoxTblObrspis::CFoxTblObrspis(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}
