// CSpisOpovCatalog: what the list catalogue does to the register `opovesh`,
// the list files and the subscribers' scratch marks, without the grid: loading
// a list's members as marks, deleting and exporting the current list, and the
// name of a new list file.
#pragma once
#include <string>
#include <vector>

#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/FoxTblOpovesh.h"

class CSpisOpovCatalog {
public:
    static const char* const kListMissing;  // "Список отсутствует ,поврежден ..."
    static const char* const kAskDelete;    // "Удалить список?"

    explicit CSpisOpovCatalog(const std::string& dataRoot) : m_root(dataRoot) {}

    CFoxTblOpovesh& Register() { return m_reg; }
    CFoxTblAbonent& Subscribers() { return m_abon; }

    // Opens the list file of the register's current row; false when it is
    // missing, damaged, locked or its name is not a safe one.
    bool OpenCurrentListFile();
    // Clears `spissel` on every subscriber that has it (only those are written);
    // `stillMarked` gets the records whose mark could not be cleared.
    static bool ClearMarks(CFoxTblAbonent& abon, std::vector<long>* stillMarked = nullptr);
    // Marks exactly the subscribers named by the list file of the current row
    // (opened by OpenCurrentListFile), clearing every other mark, and closes
    // the file; the count of members marked. `marked` gets the records left
    // marked, in record order.
    long LoadMembers(std::vector<long>* marked = nullptr);

    // Marks the current row deleted; when its list file opens it is removed as
    // well. True when the file was removed (the catalogue then shows the
    // register again and says the lists changed).
    bool DeleteCurrent();
    // "В текстовый файл" of the current row: "REPORT\SPIS_<time>.txt"; its path,
    // empty when the list file does not open or the file cannot be written.
    std::string ExportCurrent();

    // The list file name of a new list: "SP%06ld" with one more than the
    // highest "SP" number of any register row (deleted ones included), never
    // the name of a list file that exists.
    static std::string NewListName(CFoxTblOpovesh& reg, const std::string& dataRoot);

private:
    std::string m_root;
    CFoxTblOpovesh m_reg;
    CFoxTblAbonent m_abon;
    CFoxTblObrspis m_list;
};
