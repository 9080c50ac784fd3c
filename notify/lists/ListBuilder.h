// CListBuilder: the list builder's data without its window: the register row
// being edited (or a new one), the settings of the list, the two views of the
// subscribers (A: not in the list, B: the members, by the `spissel` mark) and
// the checks and writes of "Сохранить". CDlgFormirSpiska shows it.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/FoxTblOpovesh.h"

class CListBuilder {
public:
    static const char* const kNoName;     // "Введите имя списка оповещения"
    static const char* const kNoMessage;  // "Файл оповещения не выбран !!!"
    static const char* const kNoMembers;  // "Пустой список оповещения!!!"
    static const char* const kNoFile;     // "Файл отсутствует ,поврежден ..."

    CListBuilder(const std::string& dataRoot, CFoxTblOpovesh* reg) : m_root(dataRoot), m_pReg(reg) {}

    // New list (add, clone): the next list file name; editing: the settings of
    // the register's current row. Filters A and B and puts both in `Fam` order.
    // `marked`: the subscribers the caller has just left marked (the catalogue
    // knows them after clearing or loading); without it they are looked up.
    bool Init(bool newList, const std::vector<long>* marked = nullptr);

    // Moving one subscriber (by record number) into the list or out of it, and all at once.
    bool MoveRight(long recnoA);
    bool MoveLeft(long recnoB);
    bool MoveAllRight();
    bool MoveAllLeft();
    // "Найти": positions the view on the first surname at or after the text
    // (the text is a sought key, never an expression); empty: the first subscriber.
    static bool Find(CFoxTblAbonent& view, const std::string& text);
    long MemberCount();

    // "Сохранить": the message to show and the control to focus (0 none) when
    // something is missing; otherwise writes the register row and the list file
    // and returns an empty text.
    std::string Save(int* focusControl = nullptr);
    // Writes the list file anew from the marked subscribers, in record order
    // (the ones marked before the builder opened or by its moves).
    bool WriteListFile();

    CFoxTblAbonent& A() { return m_tblA; }
    CFoxTblAbonent& B() { return m_tblB; }

    // The list's settings as the dialog shows them.
    std::string m_strName, m_strComment, m_strLastEdit, m_strDbfName, m_strFile, m_strSmsText;
    int m_nHotNum = 0;
    int m_nHotStart = 0;
    int m_nKrit = 0;
    bool m_bSmsSend = false;
    bool m_bVipFirst = false;
    bool m_bNew = true;

private:
    bool SetMark(CFoxTblAbonent& t, long recno, bool on);
    // The uniccod of every member, in record order, each read afresh.
    std::vector<long> MemberIds();
    bool WriteListFile(const std::vector<long>& ids);

    std::string m_root;
    CFoxTblOpovesh* m_pReg;
    CFoxTblObrspis m_tblList;
    CFoxTblAbonent m_tblA;
    CFoxTblAbonent m_tblB;
    // The record numbers marked by the caller and by the moves made here, so
    // that saving reads the members alone instead of the whole directory.
    std::set<long> m_members;
    bool m_bMembersClosed = false;  // B's order held empty while nobody is marked
};
