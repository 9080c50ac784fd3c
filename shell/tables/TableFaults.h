// CTableFaults: what the operator is told about table-engine errors while the
// program runs. Each failure of a table (its file and the reason) is told once;
// the same failure again, every second while a row waits, is not; once the
// table works again a new failure is told anew. Plain logic: the registration
// window logs each notice and shows it without stopping its timer.
#pragma once
#include <set>
#include <string>
#include <utility>
#include <vector>

class CTableFaults {
public:
    // The notices for the engine boxes caught (CFoxErrorCatcher texts) that have
    // not been told yet, in order, each naming the file and the reason.
    std::vector<std::string> Take(const std::vector<std::string>& boxes);
    // The table of this file works again: its next failure is told.
    void Cleared(const std::string& file);
    // Whether a failure of this file is being remembered.
    bool HasFault(const std::string& file) const;

    // "Ошибка таблицы <file>: <reason>".
    static std::string NoticeText(const std::string& file, const std::string& reason);

private:
    std::set<std::pair<std::string, std::string>> m_told;  // (file, reason)
};
