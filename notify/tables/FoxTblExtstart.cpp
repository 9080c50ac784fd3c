// The mailbox's layout.
#include "notify/tables/FoxTblExtstart.h"

#include "platform/Text.h"

// Fields are bound by name, so Values and CreateMailbox find them regardless of their place in
// this list.
const char* const kExtstartStru =
    "name_opv:C:254:0,start:L:1:0,start_ok:L:1:0,status:N:1:0,opv_cnt:I:4:0,trn_num:I:4:0,ready:L:1:0";

CFoxTblExtstart::CFoxTblExtstart(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

ExtstartRecord CFoxTblExtstart::Values() {
    ExtstartRecord r;
    r.opened = true;
    // name_opv is a 254-wide text field, so it is trimmed to give the bare folder name that
    // callers compare.
    r.name = txt::Trim(m_Name_opv.GetString());
    // Each logical field is read as a number: any nonzero value counts as true.
    r.start = m_Start.GetLng() != 0;
    r.startOk = m_Start_ok.GetLng() != 0;
    r.ready = m_Ready.GetLng() != 0;
    r.status = m_Status.GetLng();
    r.opvCnt = m_Opv_cnt.GetLng();
    r.trnNum = m_Trn_num.GetLng();
    return r;
}

ExtstartRecord CFoxTblExtstart::Read(const std::string& path) {
    CFoxTblExtstart t;
    // A missing file or an empty table (Goto(1) fails) gives a default record with opened false,
    // so Free() is false for it.
    if (!t.Open(path, UM_DELE | UM_RDONLY) || !t.Goto(1)) return ExtstartRecord();
    return t.Values();
}

bool CFoxTblExtstart::CreateMailbox(const std::string& path) {
    CFoxTblExtstart t;
    if (!t.Create(path, UM_EXCL | UM_RDWR | UM_CP866)) return false;
    if (!t.Open(path, UM_DELE | UM_RDWR)) return false;
    if (!t.Blank()) return false;
    t.m_Name_opv = "";
    t.m_Start = false;
    t.m_Start_ok = false;
    t.m_Status = 0;
    t.m_Opv_cnt = 0;
    t.m_Trn_num = 0;
    t.m_Ready = false;
    // Close runs even when Append fails; the result is Append's.
    const bool ok = t.Append();
    t.Close();
    return ok;
}

// Examples: 9999 gives 10000, and 10000 gives 0, so the heartbeat stays within 0 .. 10000.
long NextHeartbeat(long value) { return value + 1 > kExtstartHeartbeatMax ? 0 : value + 1; }
