// CFoxTblStart: the external base's control record "EXT_DBF\DBFS\start.dbf",
// one record shared with the outside program that prepares the bases: the
// base's name, the hand-over flag `b_us`, the run flag `start`, the weekly
// schedule `work_1` (Monday) to `work_7` ("HH:MM-HH:MM"), and the view's
// state and tick counter that Dovrel writes back.
#pragma once
#include "fox/Fox.h"

extern const char* const kStartStru;

class CFoxTblStart : public CFoxTable {
public:
    explicit CFoxTblStart(const char* name = "start", unsigned mode = UM_DELE | UM_RDWR, const char* stru = kStartStru);

    CFoxField m_Name{this, "Name"};
    CFoxField m_B_us{this, "B_us"};
    CFoxField m_Start{this, "Start"};
    CFoxField m_F_start{this, "F_start"};
    CFoxField m_Work_1{this, "Work_1"};
    CFoxField m_Work_2{this, "Work_2"};
    CFoxField m_Work_3{this, "Work_3"};
    CFoxField m_Work_4{this, "Work_4"};
    CFoxField m_Work_5{this, "Work_5"};
    CFoxField m_Work_6{this, "Work_6"};
    CFoxField m_Work_7{this, "Work_7"};
    CFoxField m_Status{this, "Status"};
    CFoxField m_Trn_num{this, "Trn_num"};

    // work_1 .. work_7 by weekday, 1 Monday .. 7 Sunday.
    CFoxField& Work(int weekday);
};
