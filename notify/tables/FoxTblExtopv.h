// CFoxTblExtopv: one external notification base "EXT_DBF\DBFS\<name>.dbf": a
// row a number to call, its spare numbers, organisation (optional field
// `firma`), message script (memo), queue, retry counters, status and SMS.
// Tags as the import makes them:
//   "Ochered"  STR(opv_och,1) + TTOC(opv_lst,1)  FOR opv_och<8
//   "Sms_send" opv_lst  FOR .NOT.EMPTY(ALLTRIM(sms_num)) AND sms_send#.T.
#pragma once
#include "fox/Fox.h"

extern const char* const kExtopvStru;

// Values of `opv_st`.
enum ExtRowStatus {
    EXT_STATUS_NONE = 0,
    EXT_STATUS_BUSY = 2,
    EXT_STATUS_NO_ANSWER = 3,
    EXT_STATUS_HUNG_UP = 6,
    EXT_STATUS_CALLING = 7,
    EXT_STATUS_NOTIFIED = 8,
    EXT_STATUS_STOPPED = 9,
};

class CFoxTblExtopv : public CFoxTable {
public:
    explicit CFoxTblExtopv(const char* name = "extopv", unsigned mode = UM_DELE | UM_RDWR,
                           const char* stru = kExtopvStru);

    // Builds the two tags (the table open exclusively).
    bool CreateTags();
    // Whether the open base has the field `firma` (bases without it are accepted).
    bool HasFirma();

    CFoxField m_Opv_phone{this, "Opv_phone"};
    CFoxField m_Dop_phone{this, "Dop_phone"};
    CFoxField m_Firma{this, "Firma"};
    CFoxField m_Opv_script{this, "Opv_script"};
    CFoxField m_Opv_ok{this, "Opv_ok"};
    CFoxField m_Opv_lst{this, "Opv_lst"};
    CFoxField m_Opv_tim{this, "Opv_tim"};
    CFoxField m_Opv_och{this, "Opv_och"};
    CFoxField m_Opv_zan{this, "Opv_zan"};
    CFoxField m_Opv_ned{this, "Opv_ned"};
    CFoxField m_Opv_na{this, "Opv_na"};
    CFoxField m_Opv_st{this, "Opv_st"};
    CFoxField m_Sms_num{this, "Sms_num"};
    CFoxField m_Sms_text{this, "Sms_text"};
    CFoxField m_Sms_send{this, "Sms_send"};
    CFoxField m_Sms_time{this, "Sms_time"};

    CFoxIndex m_index{this};
    CFoxTag m_tagOchered{&m_index, "Ochered"};
    CFoxTag m_tagSms_send{&m_index, "Sms_send"};
};

// The grid's and the report's status texts of `opv_st` ("" for another value).
std::string ExtStatusText(int status);
