// CAbonDirectory: what the subscriber directory does to its table, without the
// grid: the searches by surname and by main number (the operator's text is a
// key that is sought, never a piece of an expression), deleting the current
// subscriber and writing the directory to a text file. CAbonView calls it on
// its own table object.
#pragma once
#include <string>

#include "notify/tables/FoxTblAbonent.h"

class CAbonDirectory {
public:
    static const char* const kNotFound;      // "НЕ НАЙДЕНО!"
    static const char* const kAskDelete;     // "Удалить абонента из списка?"
    static const char* const kKeySurname;    // "ПОИСК_FAM"
    static const char* const kKeyNumber;     // "ПОИСК_NUM"

    explicit CAbonDirectory(CFoxTblAbonent& table) : m_tbl(table) {}

    // The sought key of an operator's text: upper-cased (blanks at the end do not count).
    static std::string SearchKey(const std::string& text);
    // Positions the `Fam` (`Number1`) tag on the first key at or after the text;
    // false when there is none (the tag is then at its end).
    bool SearchByName(const std::string& text);
    bool SearchByNumber(const std::string& text);

    // Deletes the table's current record; list files that name its id stay as they are.
    bool DeleteCurrent();

    // "В текстовый файл": writes "REPORT\SPIS_<time>.txt" under the data root
    // (CP1251, CR LF) in `Fam` order and returns its path; empty on failure.
    std::string ExportText(const std::string& dataRoot);
    // The name column of the export: surname, blank, initial, blank, initial, cut to 22 characters.
    static std::string ExportName(const std::string& fam, const std::string& name, const std::string& otch);

private:
    CFoxTblAbonent& m_tbl;
};
