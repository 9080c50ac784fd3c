// CFoxTblLines: the table `lines`, one record per telephone line (the channel
// settings). The record number is the line number: device number d (devid - 1)
// owns records d * 4 + 1 to d * 4 + 4. Its production index has the tag "Devid"
// (key "devid"), which the registration window seeks by a device's devid.
#pragma once
#include <string>

#include "engine/lines/LineConfig.h"
#include "fox/Fox.h"

extern const char* const kLinesStru;

class CFoxTblLines : public CFoxTable {
public:
    explicit CFoxTblLines(const char* name = "lines", unsigned mode = UM_DELE | UM_RDWR, const char* stru = kLinesStru);

    // The channel name of a new device's line `lins` (1..4): "%s канал %d" of the
    // serial, or "Рег %d канал %d" of the devid when the serial is empty.
    static std::string NewLineName(const std::string& serial, long devid, int lins);
    // Assigns the defaults of a new device's line to the current (blank) record.
    void SetNewLineDefaults(long devid, int lins, const std::string& name);
    // Builds the tag "Devid" (the table open exclusively).
    bool CreateTags();
    // The fields of the current record that configure a line.
    LinesRecord ReadLinesRecord();

    CFoxField m_Noautodel{this, "Noautodel"};
    CFoxField m_Devid{this, "Devid"};
    CFoxField m_Lins{this, "Lins"};
    CFoxField m_Name{this, "Name"};
    CFoxField m_Status{this, "Status"};
    CFoxField m_Type{this, "Type"};
    CFoxField m_Number{this, "Number"};
    CFoxField m_Hranday{this, "Hranday"};
    CFoxField m_Mintime{this, "Mintime"};
    CFoxField m_Urab{this, "Urab"};
    CFoxField m_Umin{this, "Umin"};
    CFoxField m_Uring{this, "Uring"};
    CFoxField m_Aon{this, "Aon"};
    CFoxField m_Aontype{this, "Aontype"};
    CFoxField m_Aoncnt{this, "Aoncnt"};
    CFoxField m_Dlitaon{this, "Dlitaon"};
    CFoxField m_Detpuls{this, "Detpuls"};
    CFoxField m_Dettone{this, "Dettone"};
    CFoxField m_Nabtone{this, "Nabtone"};
    CFoxField m_Opovesh{this, "Opovesh"};
    CFoxField m_Actvolum{this, "Actvolum"};
    CFoxField m_Acttime{this, "Acttime"};
    CFoxField m_Actenable{this, "Actenable"};
    CFoxField m_Tonats{this, "Tonats"};
    CFoxField m_Tonmini{this, "Tonmini"};
    CFoxField m_Enmini{this, "Enmini"};
    CFoxField m_Gudoktime{this, "Gudoktime"};
    CFoxField m_W_timeout{this, "W_timeout"};
    CFoxField m_Mgudoktim{this, "Mgudoktim"};
    CFoxField m_Mprefix{this, "Mprefix"};
    CFoxField m_Answ_time{this, "Answ_time"};
    CFoxField m_Answ_noreg{this, "Answ_noreg"};
    CFoxField m_Answ_path{this, "Answ_path"};
    CFoxField m_Autoa_used{this, "Autoa_used"};
    CFoxField m_Autoa_ring{this, "Autoa_ring"};
    CFoxField m_Autoa_wrt{this, "Autoa_wrt"};
    CFoxField m_Hot_enable{this, "Hot_enable"};
    CFoxField m_Hot_atstyp{this, "Hot_atstyp"};
    CFoxField m_Hot_path{this, "Hot_path"};
    CFoxField m_Hot_maxtim{this, "Hot_maxtim"};
    CFoxField m_Hot_num0{this, "Hot_num0"};
    CFoxField m_Hot_num1{this, "Hot_num1"};
    CFoxField m_Hot_num2{this, "Hot_num2"};
    CFoxField m_Hot_num3{this, "Hot_num3"};
    CFoxField m_Hot_num4{this, "Hot_num4"};
    CFoxField m_Hot_num5{this, "Hot_num5"};
    CFoxField m_Hot_num6{this, "Hot_num6"};
    CFoxField m_Hot_defa{this, "Hot_defa"};
    CFoxField m_Hot_endefa{this, "Hot_endefa"};
    CFoxField m_Hot_inplin{this, "Hot_inplin"};
    CFoxField m_Hot_sym0{this, "Hot_sym0"};
    CFoxField m_Hot_sym1{this, "Hot_sym1"};
    CFoxField m_Hot_sym2{this, "Hot_sym2"};
    CFoxField m_Hot_sym3{this, "Hot_sym3"};
    CFoxField m_Hot_sym4{this, "Hot_sym4"};
    CFoxField m_Hot_sym5{this, "Hot_sym5"};
    CFoxField m_Hot_sym6{this, "Hot_sym6"};
    CFoxField m_Timotboj{this, "Timotboj"};
    CFoxField m_Antictc{this, "Antictc"};
    CFoxField m_Net_8{this, "Net_8"};
    CFoxField m_En_privet{this, "En_privet"};
    CFoxField m_F_privet{this, "F_privet"};
    CFoxField m_Bez_mini_8{this, "Bez_mini_8"};
    CFoxField m_Sir_ctrl{this, "Sir_ctrl"};
    CFoxField m_Sir_ident{this, "Sir_ident"};
    CFoxField m_Sir_phone{this, "Sir_phone"};
    CFoxField m_Sir_num1{this, "Sir_num1"};
    CFoxField m_Sir_num2{this, "Sir_num2"};
    CFoxField m_Sir_num3{this, "Sir_num3"};
    CFoxField m_Sir_num4{this, "Sir_num4"};

    CFoxIndex m_index{this};
    CFoxTag m_tagDevid{&m_index, "Devid"};

    // The hot-line numbers and their keys by position 0..6.
    CFoxField* HotNum(int i);
    CFoxField* HotSym(int i);
};
