// CAbonCard: what the subscriber card edits, without its window: the texts,
// checks and hidden values of one `abonent` record, loaded from a record
// number (0 = a new subscriber) and written back by Save. CDlgAbonEdit shows
// it; tests drive it directly.
#pragma once
#include <ctime>
#include <string>

#include "notify/tables/FoxTblAbonent.h"

class CAbonCard {
public:
    static const char* const kEmptyNumber;  // "Поле \"Номер основной\" неможет быть пустым !!!"

    // Loads record `recno` (natural order) of the card's own table; 0 starts a
    // new subscriber with every field empty and priority 0. False when the
    // record cannot be read.
    bool Load(long recno);
    bool IsNew() const { return m_nRecNo == 0; }
    // The caption of the card for this record.
    std::string Caption() const;

    // Trims every text and writes the record (an existing one under its record
    // lock; a new one appended with a new id). Empty on success, otherwise the
    // text to show (the card stays open).
    std::string Save();

    // The fields as the card shows them.
    std::string m_strFam, m_strName, m_strOtch, m_strOtdel, m_strDoljn, m_strNumber1, m_strNumber2, m_strSmsNum,
        m_strAdres, m_strKodOtv, m_strUniccod, m_strLastUpdate, m_strBuCapcod, m_strBuNumber;
    int m_nPrior = 0;
    bool m_bVip = false;
    bool m_bBuDevs = false;
    std::string m_strDisLines1, m_strDisLines2;
    // The date picker: its date (local time) and check, and whether it was changed.
    bool m_bDateChecked = false;
    std::time_t m_tmNoOpv = 0;
    bool m_bDateChanged = false;

    long RecNo() const { return m_nRecNo; }
    long Uniccod() const { return m_nUniccod; }
    CFoxTblAbonent& Table() { return m_tbl; }

private:
    CFoxTblAbonent m_tbl;
    long m_nRecNo = 0;
    long m_nUniccod = 0;
};
