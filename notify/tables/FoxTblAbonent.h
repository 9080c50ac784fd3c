// CFoxTblAbonent: the subscriber directory `abonent` with its production index
// of eight tags: "Adres" (UPPER(LEFT(adres,60))), "Bu_number", "Doljn"
// (UPPER(doljn)), "Fam" (UPPER(fam)), "Number1" (UPPER(number1)), "Otdel"
// (UPPER(otdel)), "Uniccod", "Vip". "Fam" and "Number1" are sought with ">=" and
// an upper-cased text; "Uniccod" exactly.
#pragma once
#include "fox/Fox.h"

extern const char* const kAbonentStru;         // Dovrel's 22 fields
extern const char* const kAbonentStruConsole;  // the console's first 16 fields

class CFoxTblAbonent : public CFoxTable {
public:
    explicit CFoxTblAbonent(const char* name = "abonent", unsigned mode = UM_DELE | UM_RDWR,
                            const char* stru = kAbonentStru);

    // The id of a new subscriber: one more than the highest id of all records,
    // deleted ones included, so that an id (and with it every list that names
    // it) never passes to another person; 1 for an empty table; 0 on failure.
    long NewUniccod();
    // Builds the eight tags (the table open exclusively).
    bool CreateTags();

    CFoxField m_Fam{this, "Fam"};
    CFoxField m_Name{this, "Name"};
    CFoxField m_Otch{this, "Otch"};
    CFoxField m_Number1{this, "Number1"};
    CFoxField m_Number2{this, "Number2"};
    CFoxField m_Sms_num{this, "Sms_num"};
    CFoxField m_English{this, "English"};
    CFoxField m_Adres{this, "Adres"};
    CFoxField m_Otdel{this, "Otdel"};
    CFoxField m_Doljn{this, "Doljn"};
    CFoxField m_Kod_otv{this, "Kod_otv"};
    CFoxField m_Uniccod{this, "Uniccod"};
    CFoxField m_Prior{this, "Prior"};
    CFoxField m_Lastupdate{this, "Lastupdate"};
    CFoxField m_Spissel{this, "Spissel"};
    CFoxField m_Vip{this, "Vip"};
    CFoxField m_No_opvdat{this, "No_opvdat"};
    CFoxField m_Bu_devs{this, "Bu_devs"};
    CFoxField m_Bu_capcod{this, "Bu_capcod"};
    CFoxField m_Bu_number{this, "Bu_number"};
    CFoxField m_Dis_lines1{this, "Dis_lines1"};
    CFoxField m_Dis_lines2{this, "Dis_lines2"};

    CFoxIndex m_index{this};
    CFoxTag m_tagAdres{&m_index, "Adres"};
    CFoxTag m_tagBu_number{&m_index, "Bu_number"};
    CFoxTag m_tagDoljn{&m_index, "Doljn"};
    CFoxTag m_tagFam{&m_index, "Fam"};
    CFoxTag m_tagNumber1{&m_index, "Number1"};
    CFoxTag m_tagOtdel{&m_index, "Otdel"};
    CFoxTag m_tagUniccod{&m_index, "Uniccod"};
    CFoxTag m_tagVip{&m_index, "Vip"};
};
