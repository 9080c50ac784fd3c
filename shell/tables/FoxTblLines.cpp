// The `lines` layout and the defaults of a new device's lines.
#include "shell/tables/FoxTblLines.h"

#include "platform/Text.h"

// These are comma-separated field descriptions. Each name matches a CFoxField member of
// CFoxTblLines, which SetNewLineDefaults and ReadLinesRecord use.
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

std::string CFoxTblLines::NewLineName(const std::string& serial, long devid, int lins) {
    // Serial "AB12" with lins 1 gives "AB12 канал 1". An empty serial with devid 3 and lins 2
    // gives "Рег 3 канал 2".
    std::string channel = txt::Format("канал %d", lins);
    if (serial.empty()) return txt::Format("Рег %ld %s", devid, channel.c_str());
    return serial + " " + channel;
}

// Only the fields below are assigned; the rest keep their blank-record values, and the caller must
// already be on the new record.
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
    // Channel 4 is the only one created with this flag off.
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
    // Hot-line keys start as the characters '0' to '6' by position.
    for (int i = 0; i < 7; ++i) *HotSym(i) = std::string(1, static_cast<char>('0' + i));
    // This is a character field holding "400"; ReadLinesRecord trims it on reading.
    m_Timotboj = "400";
    m_Antictc = 2;
}

// The tag is named "Devid" and its key is the devid field.
bool CFoxTblLines::CreateTags() { return m_tagDevid.Index("devid"); }

CFoxField* CFoxTblLines::HotNum(int i) {
    CFoxField* f[] = {&m_Hot_num0, &m_Hot_num1, &m_Hot_num2, &m_Hot_num3, &m_Hot_num4, &m_Hot_num5, &m_Hot_num6};
    // Outside 0..6 the result is null; ReadLinesRecord and SetNewLineDefaults pass only 0..6.
    return i >= 0 && i < 7 ? f[i] : nullptr;
}

CFoxField* CFoxTblLines::HotSym(int i) {
    CFoxField* f[] = {&m_Hot_sym0, &m_Hot_sym1, &m_Hot_sym2, &m_Hot_sym3, &m_Hot_sym4, &m_Hot_sym5, &m_Hot_sym6};
    return i >= 0 && i < 7 ? f[i] : nullptr;
}

// This reads whichever record is current, so the caller positions the table first. Logical fields
// become true for any nonzero GetLng.
LinesRecord CFoxTblLines::ReadLinesRecord() {
    LinesRecord r;
    r.name = m_Name.GetString();
    r.type = m_Type.GetLng();
    r.noautodel = m_Noautodel.GetLng() != 0;
    r.mintime = m_Mintime.GetLng();
    r.urab = m_Urab.GetLng();
    r.umin = m_Umin.GetLng();
    r.uring = m_Uring.GetLng();
    // This is the only field trimmed; other strings are taken as GetString returns them.
    r.timotboj = txt::Trim(m_Timotboj.GetString());
    r.aon = m_Aon.GetLng() != 0;
    r.aontype = m_Aontype.GetLng();
    r.aoncnt = m_Aoncnt.GetLng();
    r.dlitaon = m_Dlitaon.GetLng();
    r.detpuls = m_Detpuls.GetLng() != 0;
    r.dettone = m_Dettone.GetLng() != 0;
    r.actenable = m_Actenable.GetLng() != 0;
    r.actvolum = m_Actvolum.GetLng();
    r.acttime = m_Acttime.GetLng();
    r.autoa_used = m_Autoa_used.GetLng() != 0;
    r.autoa_ring = m_Autoa_ring.GetLng();
    r.autoa_wrt = m_Autoa_wrt.GetLng() != 0;
    r.answ_path = m_Answ_path.GetString();
    r.answ_time = m_Answ_time.GetLng();
    r.hot_enable = m_Hot_enable.GetLng() != 0;
    r.hot_path = m_Hot_path.GetString();
    r.hot_maxtim = m_Hot_maxtim.GetLng();
    for (int i = 0; i < 7; ++i) {
        r.hot_num[static_cast<size_t>(i)] = HotNum(i)->GetString();
        r.hot_sym[static_cast<size_t>(i)] = HotSym(i)->GetString();
    }
    r.hot_defa = m_Hot_defa.GetString();
    r.hot_endefa = m_Hot_endefa.GetLng() != 0;
    r.hot_inplin = m_Hot_inplin.GetString();
    r.antictc = m_Antictc.GetLng();
    r.en_privet = m_En_privet.GetLng() != 0;
    r.f_privet = m_F_privet.GetString();
    r.opovesh = m_Opovesh.GetLng() != 0;
    r.net_8 = m_Net_8.GetLng() != 0;
    r.nabtone = m_Nabtone.GetLng() != 0;
    r.enmini = m_Enmini.GetLng() != 0;
    r.mprefix = m_Mprefix.GetString();
    r.bez_mini_8 = m_Bez_mini_8.GetLng() != 0;
    r.gudoktime = m_Gudoktime.GetLng();
    r.tonats = m_Tonats.GetLng();
    r.tonmini = m_Tonmini.GetLng();
    r.w_timeout = m_W_timeout.GetLng();
    r.sir_ctrl = m_Sir_ctrl.GetLng() != 0;
    r.sir_ident = m_Sir_ident.GetString();
    r.sir_phone = m_Sir_phone.GetString();
    CFoxField* sirens[] = {&m_Sir_num1, &m_Sir_num2, &m_Sir_num3, &m_Sir_num4};
    // Sir_num1 to Sir_num4 fill sir_num[0] to sir_num[3].
    for (size_t i = 0; i < 4; ++i) r.sir_num[i] = sirens[i]->GetString();
    return r;
}
