// CFoxTblFinger: the table `finger`; its first record holds the administrator
// password (empty, or no record: no administrator).
#pragma once
#include "fox/Fox.h"

extern const char* const kFingerStru;

class CFoxTblFinger : public CFoxTable {
public:
    explicit CFoxTblFinger(const char* name = "finger", unsigned mode = UM_DELE | UM_RDWR,
                           const char* stru = kFingerStru);

    CFoxField m_Password{this, "Password"};
};
