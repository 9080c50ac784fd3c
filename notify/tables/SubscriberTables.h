// The subscriber tables made from nothing, for tests and for the demo data
// root: `abonent` with its eight tags and `opovesh` with its tag "Hotnum" in a
// given "dbfs" folder, and notification list files (structure `obrspis`).
// Existing files of the same name are replaced. Failures are reported by the
// table engine and give false.
#pragma once
#include <string>
#include <vector>

bool CreateAbonentTable(const std::string& dbfsFolder);
bool CreateOpoveshTable(const std::string& dbfsFolder);
// A list file at `path` (".dbf" added when missing) holding `ids` in this order.
bool CreateListFile(const std::string& path, const std::vector<long>& ids);

// One subscriber for test and demo data; returns its new id, 0 on failure.
struct DemoSubscriber {
    std::string fam, name, otch, number1, number2, smsNum, otdel, doljn;
    bool vip = false;
};
long AddSubscriber(const std::string& dbfsFolder, const DemoSubscriber& s);
// One list in `opovesh` and its list file "spisopov\SP%06d" under `dataRoot`.
bool AddList(const std::string& dataRoot, int listNumber, const std::string& name, const std::string& messageFile,
             int hotNumber, const std::vector<long>& ids);
