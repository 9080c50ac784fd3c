// CFoxTblDevs: the table `devs`, one record per recorder device ever
// registered, in registration order (no index).
#pragma once
#include "fox/Fox.h"

extern const char* const kDevsStru;

class CFoxTblDevs : public CFoxTable {
public:
    explicit CFoxTblDevs(const char* name = "devs", unsigned mode = UM_DELE | UM_RDWR, const char* stru = kDevsStru);

    // The devid of a new device: the last record's devid + 1, or 1 for an empty table.
    long NextDevid();

    CFoxField m_Notfound{this, "Notfound"};
    CFoxField m_Devname{this, "Devname"};
    CFoxField m_Devid{this, "Devid"};
    CFoxField m_Devsystem{this, "Devsystem"};
};
