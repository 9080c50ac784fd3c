/*
 * Turns table-engine error boxes into operator notices and remembers each (file, reason) pair in
 * m_told, so Take tells a pair only the first time it appears. Cleared forgets every pair of a
 * file, so that file's next failure is told again. HasFault asks whether any pair of a file is
 * held.
 */
#include "shell/tables/TableFaults.h"

#include "platform/Text.h"
#include "shell/tables/FoxErrorCatcher.h"

std::string CTableFaults::NoticeText(const std::string& file, const std::string& reason) {
    return txt::Format("Ошибка таблицы %s: %s", file.empty() ? "?" : file.c_str(), reason.c_str());
}

std::vector<std::string> CTableFaults::Take(const std::vector<std::string>& boxes) {
    std::vector<std::string> notices;
    for (const std::string& box : boxes) {
        const std::string file = CFoxErrorCatcher::FileOf(box);
        const std::string reason = CFoxErrorCatcher::ReasonOf(box);
        // insert reports a new pair only once, so a box repeated within one call is also told
        // once.
        if (m_told.insert({file, reason}).second) notices.push_back(NoticeText(file, reason));
    }
    return notices;
}

void CTableFaults::Cleared(const std::string& file) {
    for (auto it = m_told.begin(); it != m_told.end();) it = it->first == file ? m_told.erase(it) : std::next(it);
}

bool CTableFaults::HasFault(const std::string& file) const {
    for (const auto& told : m_told)
        if (told.first == file) return true;
    return false;
}
