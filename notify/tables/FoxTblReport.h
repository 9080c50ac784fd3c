// CFoxTblReport: the job table "report.dbf" of a notification job, one row a
// subscriber (numbers, SMS fields, queue, retry counters, status, outcome),
// with its compound index of seven tags made in this order when the table is
// created:
//   "Ochered"    STR(ochered,1) + TTOC(lastupdate,1)  FOR ochered<8
//   "Lastupdate" lastupdate                            FOR ochered<8
//   "Fam", "Opov_time", "Status", "Otdel"              on the field of that name
//   "Sms_send"   lastupdate  FOR .NOT.EMPTY(ALLTRIM(sms_num)) AND sms_send#.T.
// "Uniccod" is declared but never made. The line numbers `num_line` and
// `last_chan` take three digits (lines up to 128). Text is CP866. A console's job table
// lacks `cnd_erkod` and the fields after `vip`: fields are bound by name, so
// those read empty there.
#pragma once
#include <string>

#include "fox/Fox.h"

extern const char* const kReportStru;

// Values of `ochered`: below 8 the row is pending.
enum OpovQueue {
    OPOV_QUEUE_FIRST = 0,
    OPOV_QUEUE_CALLING = 1,
    OPOV_QUEUE_WAITING = 2,
    OPOV_QUEUE_RETRY = 3,
    OPOV_QUEUE_NO_ANSWER = 4,
    OPOV_QUEUE_REMOVED = 8,
    OPOV_QUEUE_DONE = 9,
};

// Values of `status`.
enum OpovRowStatus {
    OPOV_STATUS_NONE = 0,
    OPOV_STATUS_BUSY = 2,
    OPOV_STATUS_NO_ANSWER = 3,
    OPOV_STATUS_NO_DIAL_TONE = 4,
    OPOV_STATUS_NO_EXCHANGE = 5,
    OPOV_STATUS_HUNG_UP = 6,
    OPOV_STATUS_CALLING = 7,
    OPOV_STATUS_NOTIFIED = 8,
    OPOV_STATUS_STOPPED = 9,
    OPOV_STATUS_WRONG_CODE = 10,
};

// Values of `krit_opov`.
enum OpovCriterion {
    OPOV_CRIT_PICKUP = 0,   // "Поднятие трубки абонентом"
    OPOV_CRIT_HEARD = 1,    // "Абонент дослушал сообщение"
    OPOV_CRIT_CODE = 2,     // "Ввод кода абонентом"
};
// The criteria's texts by value, as every criterion combo offers them.
constexpr const char* kOpovCriterionTexts[] = {"Поднятие трубки абонентом", "Абонент дослушал сообщение",
                                               "Ввод кода абонентом"};

class CFoxTblReport : public CFoxTable {
public:
    explicit CFoxTblReport(const char* name = "report", unsigned mode = UM_DELE | UM_RDWR,
                           const char* stru = kReportStru);

    // Builds the seven tags in their order (the table open exclusively).
    bool CreateTags();
    // A job table made with `num_line` and `last_chan` two digits wide (by an
    // earlier version) is widened to three, in exclusive use, the old files
    // kept beside it (FoxWidenFields).
    static FoxWidenOutcome WidenLineNumbers(const std::string& path);

    CFoxField m_Fam{this, "Fam"};
    CFoxField m_Name{this, "Name"};
    CFoxField m_Otch{this, "Otch"};
    CFoxField m_Number1{this, "Number1"};
    CFoxField m_Number2{this, "Number2"};
    CFoxField m_Sms_num{this, "Sms_num"};
    CFoxField m_Sms_text{this, "Sms_text"};
    CFoxField m_Sms_send{this, "Sms_send"};
    CFoxField m_Sms_time{this, "Sms_time"};
    CFoxField m_Adres{this, "Adres"};
    CFoxField m_Otdel{this, "Otdel"};
    CFoxField m_Doljn{this, "Doljn"};
    CFoxField m_Kod_otv{this, "Kod_otv"};
    CFoxField m_Dtmf_otv{this, "Dtmf_otv"};
    CFoxField m_Uniccod{this, "Uniccod"};
    CFoxField m_Prior{this, "Prior"};
    CFoxField m_Ochered{this, "Ochered"};
    CFoxField m_Newochered{this, "Newochered"};
    CFoxField m_Lastupdate{this, "Lastupdate"};
    CFoxField m_Newupdate{this, "Newupdate"};
    CFoxField m_Spissel{this, "Spissel"};
    CFoxField m_Filcreate{this, "Filcreate"};
    CFoxField m_Cnt_nedo{this, "Cnt_nedo"};
    CFoxField m_Cnt_zan{this, "Cnt_zan"};
    CFoxField m_Cnt_na{this, "Cnt_na"};
    CFoxField m_Cnd_erkod{this, "Cnd_erkod"};
    CFoxField m_Opov_time{this, "Opov_time"};
    CFoxField m_Last_num{this, "Last_num"};
    CFoxField m_Last_chan{this, "Last_chan"};
    CFoxField m_Krit_opov{this, "Krit_opov"};
    CFoxField m_Opov_ok{this, "Opov_ok"};
    CFoxField m_Status{this, "Status"};
    CFoxField m_Num_line{this, "Num_line"};
    CFoxField m_Vip{this, "Vip"};
    CFoxField m_Bu_devs{this, "Bu_devs"};
    CFoxField m_Bu_capcod{this, "Bu_capcod"};
    CFoxField m_Bu_number{this, "Bu_number"};
    CFoxField m_Dis_lines1{this, "Dis_lines1"};
    CFoxField m_Dis_lines2{this, "Dis_lines2"};

    CFoxIndex m_index{this};
    CFoxTag m_tagOchered{&m_index, "Ochered"};
    CFoxTag m_tagLastupdate{&m_index, "Lastupdate"};
    CFoxTag m_tagFam{&m_index, "Fam"};
    CFoxTag m_tagOpov_time{&m_index, "Opov_time"};
    CFoxTag m_tagStatus{&m_index, "Status"};
    CFoxTag m_tagOtdel{&m_index, "Otdel"};
    CFoxTag m_tagSms_send{&m_index, "Sms_send"};
    CFoxTag m_tagUniccod{&m_index, "Uniccod"};  // declared, never made
};

// The tags as they are made: name, key, FOR condition.
struct ReportTagDef {
    const char* name;
    const char* key;
    const char* forExpr;
};
extern const ReportTagDef kReportTags[7];
