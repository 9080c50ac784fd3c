// The `lines` layout and the defaults of a new device's lines.
#include "shell/FoxTblLines.h"

#include "platform/Text.h"

// Lists the `lines` fields as comma-separated entries, each a name followed by three
// colon-separated parts. The hot_num0..6 and hot_sym0..6 entries are the fields that HotNum and
// HotSym select by index.
const char* const kLinesStru =
    "noautodel:L:1:0,devid:N:10:0,lins:N:2:0,name:C:100:0,status:N:3:0,type:N:2:0,number:C:20:0,hranday:N:3:0,"
    "mintime:N:3:0,urab:N:3:0,umin:N:3:0,uring:N:3:0,aon:L:1:0,aontype:N:1:0,aoncnt:N:1:0,dlitaon:N:3:0,"
    "detpuls:L:1:0,dettone:L:1:0,nabtone:L:1:0,opovesh:L:1:0,actvolum:N:4:0,acttime:N:2:0,actenable:L:1:0,"
    "tonats:N:3:0,tonmini:N:3:0,enmini:L:1:0,gudoktime:N:3:0,w_timeout:N:3:0,mgudoktim:N:3:0,mprefix:C:5:0,"
    "answ_time:N:3:0,answ_noreg:L:1:0,answ_path:C:254:0,autoa_used:L:1:0,autoa_ring:N:2:0,autoa_wrt:L:1:0,"
    "hot_enable:L:1:0,hot_atstyp:N:2:0,hot_path:C:254:0,hot_maxtim:N:2:0,hot_num0:C:25:0,hot_num1:C:25:0,"
    "hot_num2:C:25:0,hot_num3:C:25:0,hot_num4:C:25:0,hot_num5:C:25:0,hot_num6:C:25:0,hot_defa:C:25:0,"
    "hot_endefa:L:1:0,hot_inplin:C:10:0,hot_sym0:C:1:0,hot_sym1:C:1:0,hot_sym2:C:1:0,hot_sym3:C:1:0,"
    "hot_sym4:C:1:0,hot_sym5:C:1:0,hot_sym6:C:1:0,timotboj:C:4:0,antictc:N:1:0,net_8:L:1:0,en_privet:L:1:0,"
    "f_privet:C:254:0,bez_mini_8:L:1:0,sir_ctrl:L:1:0,sir_ident:C:10:0,sir_phone:C:15:0,sir_num1:C:10:0,"
    "sir_num2:C:10:0,sir_num3:C:10:0,sir_num4:C:10:0";

CFoxTblLines::CFoxTblLines(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

// An empty serial names the line by its device id, so devid 12 and lins 3 give "Рег 12 канал 3";
// serial "A1" gives "A1 канал 3".
std::string CFoxTblLines::NewLineName(const std::string& serial, long devid, int lins) {
    std::string channel = txt::Format("канал %d", lins);
    if (serial.empty()) return txt::Format("Рег %ld %s", devid, channel.c_str());
    return serial + " " + channel;
}

// Sets only the fields assigned below. Status, number, the hot_num fields and the other fields not
// named here are left untouched by this method.
void CFoxTblLines::SetNewLineDefaults(long devid, int lins, const std::string& name) {
    m_Devid = devid;
    m_Lins = lins;
    m_Name = name;
    m_Type = 3;
    m_Hranday = 0;
    m_Mintime = 0;
    m_Urab = 20;
    m_Umin = 3;
    m_Uring = 70;
    m_Aon = true;
    m_Aoncnt = 3;
    m_Dlitaon = 120;
    m_Detpuls = true;
    m_Dettone = true;
    m_Nabtone = true;
    m_Opovesh = false;
    m_Actvolum = 100;
    m_Acttime = 5;
    m_Actenable = lins != 4;
    m_Tonats = 425;
    m_Tonmini = 345;
    m_Gudoktime = 40;
    m_W_timeout = 50;
    m_Mgudoktim = 40;
    m_Mprefix = "9";
    m_Answ_time = 60;
    m_Answ_path = "autootvet.wav";
    m_Autoa_ring = 3;
    m_Hot_enable = false;
    m_Hot_atstyp = 0;
    m_Hot_maxtim = 30;
    // Fields hot_sym0..6 receive the one-character digits "0" to "6". HotSym never returns null
    // here because i stays within 0..6.
    for (int i = 0; i < 7; ++i) *HotSym(i) = std::string(1, static_cast<char>('0' + i));
    m_Timotboj = "400";
    m_Antictc = 2;
}

// Builds the single devid tag and returns whether it succeeded.
bool CFoxTblLines::CreateTags() { return m_tagDevid.Index("devid"); }

// Indexes 0..6 map to hot_num0..6; any other index returns null, which callers must check.
CFoxField* CFoxTblLines::HotNum(int i) {
    CFoxField* f[] = {&m_Hot_num0, &m_Hot_num1, &m_Hot_num2, &m_Hot_num3, &m_Hot_num4, &m_Hot_num5, &m_Hot_num6};
    return i >= 0 && i < 7 ? f[i] : nullptr;
}

CFoxField* CFoxTblLines::HotSym(int i) {
    CFoxField* f[] = {&m_Hot_sym0, &m_Hot_sym1, &m_Hot_sym2, &m_Hot_sym3, &m_Hot_sym4, &m_Hot_sym5, &m_Hot_sym6};
    return i >= 0 && i < 7 ? f[i] : nullptr;
}
