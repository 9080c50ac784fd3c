// CFoxTblObrspis: a notification list file (structure `obrspis`): one field
// `uninum`, the `uniccod` of one member per record, in the order the members
// were added; no index. List files are opened by their full path in the data
// root's "spisopov" folder.
#pragma once
#include "fox/Fox.h"

extern const char* const kObrspisStru;

class CFoxTblObrspis : public CFoxTable {
public:
    explicit CFoxTblObrspis(const char* name = "obrspis", unsigned mode = UM_DELE | UM_RDWR,
                            const char* stru = kObrspisStru);

    CFoxField m_Uninum{this, "Uninum"};
};
