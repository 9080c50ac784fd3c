// CFoxTblOpovesh: the register of notification lists `opovesh`, with the tag
// "Hotnum" (key hot_num) that the hot buttons seek by their number.
#pragma once
#include "fox/Fox.h"

extern const char* const kOpoveshStru;

class CFoxTblOpovesh : public CFoxTable {
public:
    explicit CFoxTblOpovesh(const char* name = "opovesh", unsigned mode = UM_DELE | UM_RDWR,
                            const char* stru = kOpoveshStru);

    // Builds the tag "Hotnum" (the table open exclusively).
    bool CreateTags();

    CFoxField m_Spisname{this, "Spisname"};
    CFoxField m_Comment{this, "Comment"};
    CFoxField m_Smstext{this, "Smstext"};
    CFoxField m_Dbfname{this, "Dbfname"};
    CFoxField m_Filename{this, "Filename"};
    CFoxField m_Username{this, "Username"};
    CFoxField m_Hot_num{this, "Hot_num"};
    CFoxField m_Krit_opov{this, "Krit_opov"};
    CFoxField m_Lastupdate{this, "Lastupdate"};
    CFoxField m_Smssend{this, "Smssend"};
    CFoxField m_Vip_first{this, "Vip_first"};

    CFoxIndex m_index{this};
    CFoxTag m_tagHotnum{&m_index, "Hotnum"};
};
