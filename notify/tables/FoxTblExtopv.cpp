// The external base's layout and tags.
#include "notify/tables/FoxTblExtopv.h"

const char* const kExtopvStru =
    "opv_phone:C:15:0,dop_phone:C:254:0,firma:C:254:0,opv_script:M:4:0,opv_ok:L:1:0,opv_lst:T:8:0,opv_tim:T:8:0,"
    "opv_och:N:2:0,opv_zan:N:2:0,opv_ned:N:2:0,opv_na:N:2:0,opv_st:N:2:0,sms_num:C:15:0,sms_text:C:254:0,"
    "sms_send:L:1:0,sms_time:T:8:0";

CFoxTblExtopv::CFoxTblExtopv(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

bool CFoxTblExtopv::CreateTags() {
    // Ochered keys on the one-character queue value followed by the opv_lst text, so rows sort by
    // queue and then by opv_lst; rows with opv_och of 8 or more are left out of the tag.
    return m_tagOchered.Index("STR(opv_och,1) + TTOC(opv_lst,1)", "opv_och<8") &&
           m_tagSms_send.Index("opv_lst", ".NOT.EMPTY(ALLTRIM(sms_num)) AND sms_send#.T.");
}

// FieldNo giving 0 means the field is absent; a table that is not open gives false.
bool CFoxTblExtopv::HasFirma() { return IsOpen() && FieldNo("FIRMA") != 0; }

std::string ExtStatusText(int status) {
    switch (status) {
    case EXT_STATUS_NONE: return "--------";
    case EXT_STATUS_BUSY: return "занято";
    case EXT_STATUS_NO_ANSWER: return "нет ответа";
    case EXT_STATUS_HUNG_UP: return "оповещ недос";
    case EXT_STATUS_CALLING: return "попытка";
    case EXT_STATUS_NOTIFIED: return "оповещен";
    case EXT_STATUS_STOPPED: return "остановлено";
    // The values 1, 4 and 5, and any other unlisted status, give an empty text.
    default: return "";
    }
}
