// The control record's layout.
#include "notify/tables/FoxTblStart.h"

const char* const kStartStru =
    "name:C:254:0,b_us:L:1:0,start:L:1:0,f_start:L:1:0,work_1:C:11:0,work_2:C:11:0,work_3:C:11:0,work_4:C:11:0,"
    "work_5:C:11:0,work_6:C:11:0,work_7:C:11:0,status:N:1:0,trn_num:I:4:0";

CFoxTblStart::CFoxTblStart(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

CFoxField& CFoxTblStart::Work(int weekday) {
    CFoxField* days[7] = {&m_Work_1, &m_Work_2, &m_Work_3, &m_Work_4, &m_Work_5, &m_Work_6, &m_Work_7};
    // An out-of-range weekday (0, 8, negative) falls back to work_1; for example, 3 gives index 2,
    // which is work_3.
    return *days[weekday < 1 || weekday > 7 ? 0 : weekday - 1];
}
