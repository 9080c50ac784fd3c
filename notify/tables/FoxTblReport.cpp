// The job table's layout and its seven tags.
#include "notify/tables/FoxTblReport.h"

#include "engine/lines/BaseRec.h"

const char* const kReportStru =
    "fam:C:30:0,name:C:30:0,otch:C:30:0,number1:C:15:0,number2:C:15:0,sms_num:C:15:0,sms_text:C:70:0,"
    "sms_send:L:1:0,sms_time:T:8:0,adres:C:160:0,otdel:C:20:0,doljn:C:45:0,kod_otv:C:10:0,dtmf_otv:C:10:0,"
    "uniccod:N:6:0,prior:N:1:0,ochered:N:2:0,newochered:N:2:0,lastupdate:T:8:0,newupdate:T:8:0,spissel:L:1:0,"
    "filcreate:L:1:0,cnt_nedo:N:2:0,cnt_zan:N:2:0,cnt_na:N:2:0,cnd_erkod:N:2:0,opov_time:T:8:0,last_num:C:15:0,"
    "last_chan:N:3:0,krit_opov:N:1:0,opov_ok:L:1:0,status:N:2:0,num_line:N:3:0,vip:L:1:0,bu_devs:L:1:0,"
    "bu_capcod:N:6:0,bu_number:N:4:0,dis_lines1:C:32:0,dis_lines2:C:32:0";

// CreateTags pairs these entries with its tag array by position, not by name, so both must keep
// the same order.
const ReportTagDef kReportTags[7] = {
    {"Ochered", "STR(ochered,1) + TTOC(lastupdate,1)", "ochered<8"},
    {"Lastupdate", "lastupdate", "ochered<8"},
    {"Fam", "fam", ""},
    {"Opov_time", "opov_time", ""},
    {"Status", "status", ""},
    {"Otdel", "otdel", ""},
    {"Sms_send", "lastupdate", ".NOT.EMPTY(ALLTRIM(sms_num)) AND sms_send#.T."},
};

CFoxTblReport::CFoxTblReport(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

bool CFoxTblReport::CreateTags() {
    CFoxTag* tags[7] = {&m_tagOchered, &m_tagLastupdate, &m_tagFam,     &m_tagOpov_time,
                        &m_tagStatus,  &m_tagOtdel,      &m_tagSms_send};
    // Stops at the first tag that fails; the tags built before it stay built.
    for (int i = 0; i < 7; ++i)
        if (!tags[i]->Index(kReportTags[i].key, kReportTags[i].forExpr)) return false;
    return true;
}

FoxWidenOutcome CFoxTblReport::WidenLineNumbers(const std::string& path) {
    // Both line-number fields are widened to kLineNumberDigits in one call, so one outcome covers
    // both.
    return FoxWidenFields(path, {{"num_line", kLineNumberDigits}, {"last_chan", kLineNumberDigits}});
}
