// The `devs` layout and the devid of a new device.
#include "shell/tables/FoxTblDevs.h"

const char* const kDevsStru = "notfound:L:1:0,devname:C:100:0,devid:N:10:0,devsystem:C:254:0";

CFoxTblDevs::CFoxTblDevs(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

long CFoxTblDevs::NextDevid() {
    if (!Unwind()) return 1;
    return m_Devid.GetLng() + 1;
}
