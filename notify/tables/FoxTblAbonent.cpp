// The `abonent` layouts, its eight tags and the id of a new subscriber.
#include "notify/tables/FoxTblAbonent.h"

#include <algorithm>

#define LR_ABONENT_FIELDS_16                                                                                   \
    "fam:C:30:0,name:C:30:0,otch:C:30:0,number1:C:15:0,number2:C:15:0,sms_num:C:15:0,english:L:1:0,"          \
    "adres:C:160:0,otdel:C:20:0,doljn:C:45:0,kod_otv:C:10:0,uniccod:N:6:0,prior:N:1:0,lastupdate:T:8:0,"      \
    "spissel:L:1:0,vip:L:1:0"

const char* const kAbonentStru = LR_ABONENT_FIELDS_16
    ",no_opvdat:D:8:0,bu_devs:L:1:0,bu_capcod:N:6:0,bu_number:N:4:0,dis_lines1:C:32:0,dis_lines2:C:32:0";
const char* const kAbonentStruConsole = LR_ABONENT_FIELDS_16;

CFoxTblAbonent::CFoxTblAbonent(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

long CFoxTblAbonent::NewUniccod() {
    if (!EnsureOpen("NewUniccod")) return 0;
    long highest = 0;
    if (Mode() & UM_EXCL) {
        // The file is ours alone: read every record of our own object (Goto shows
        // deleted ones too) and come back to where we stood.
        long back = Eof() ? 0 : RecNo();
        for (long r = 1, n = RecCount(); r <= n; ++r) {
            if (!Goto(r)) return 0;
            highest = std::max(highest, m_Uniccod.GetLng());
        }
        if (back > 0) Goto(back);
        return highest + 1;
    }
    // A second, read-only object on the same file that does not hide deleted records.
    CFoxTblAbonent all(DeclaredName().c_str(), UM_RDONLY | (Mode() & UM_CP866), Structure().c_str());
    if (!all.Open(Path(), UM_RDONLY | (Mode() & UM_CP866))) return 0;
    if (all.m_tagUniccod.Exists()) {
        if (!all.m_tagUniccod.Unwind()) return 1;
        return all.m_Uniccod.GetLng() + 1;
    }
    for (bool on = all.Rewind(); on; on = all.Next()) highest = std::max(highest, all.m_Uniccod.GetLng());
    return highest + 1;
}

bool CFoxTblAbonent::CreateTags() {
    return m_tagAdres.Index("UPPER(LEFT(adres,60))") && m_tagBu_number.Index("bu_number") &&
           m_tagDoljn.Index("UPPER(doljn)") && m_tagFam.Index("UPPER(fam)") && m_tagNumber1.Index("UPPER(number1)") &&
           m_tagOtdel.Index("UPPER(otdel)") && m_tagUniccod.Index("uniccod") && m_tagVip.Index("vip");
}
