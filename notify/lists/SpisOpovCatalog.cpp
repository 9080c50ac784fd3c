// The list catalogue's register, list-file and mark operations.
#include "notify/lists/SpisOpovCatalog.h"

#include <set>
#include <vector>

#include "notify/tables/ListFiles.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

const char* const CSpisOpovCatalog::kListMissing =
    "Список отсутствует ,поврежден или нет доступа!!!\r\nРабота со списком невозможна.";
const char* const CSpisOpovCatalog::kAskDelete = "Удалить список?";

// Any list file left open by an earlier call is closed first, so each early false return leaves
// m_list closed; the path comes from the current row's Dbfname through ListFilePath, and only a
// regular file is opened.
bool CSpisOpovCatalog::OpenCurrentListFile() {
    m_list.Close();
    std::string p;
    if (!m_reg.EnsureOpen("Open") || m_reg.Eof()) return false;
    if (!listfiles::ListFilePath(m_root, m_reg.m_Dbfname.GetString(), p) || !fsys::IsRegularFile(p)) return false;
    return m_list.Open(p);
}

namespace {

// The record numbers of the marked subscribers. The engine skips the unmarked
// ones itself (much faster than reading each one here).
std::vector<long> MarkedRecords(CFoxTblAbonent& abon) {
    std::vector<long> marked;
    // The caller's filter is saved and put back, so the view keeps the filter it had; when the
    // mark filter cannot be set the result is empty and the filter is untouched.
    const std::string filter = abon.GetFilter();
    if (!abon.SetFilter("Spissel")) return marked;
    for (bool on = abon.Rewind(); on && !abon.Eof(); on = abon.Next()) marked.push_back(abon.RecNo());
    abon.SetFilter(filter);
    return marked;
}

bool SetMark(CFoxTblAbonent& abon, long recno, bool on) {
    if (!abon.Goto(recno) || !abon.Edit()) return false;
    abon.m_Spissel = on;
    return abon.Write();
}

}  // namespace

// The marked records are collected before any is changed, so clearing does not disturb the
// filtered walk; a failed clear does not stop the loop, it only makes the result false and adds
// the record to stillMarked.
bool CSpisOpovCatalog::ClearMarks(CFoxTblAbonent& abon, std::vector<long>* stillMarked) {
    if (stillMarked) stillMarked->clear();
    if (!abon.EnsureOpen("ClearMarks")) return false;
    bool ok = true;
    for (long r : MarkedRecords(abon)) {
        if (SetMark(abon, r, false)) continue;
        ok = false;
        if (stillMarked) stillMarked->push_back(r);
    }
    // Leaves the table on its first record for whoever reads it next.
    abon.Rewind();
    return ok;
}

long CSpisOpovCatalog::LoadMembers(std::vector<long>* marked) {
    if (marked) marked->clear();
    if (!m_list.IsOpen() || !m_abon.EnsureOpen("Seek")) return 0;
    std::set<long> members;
    for (bool on = m_list.Rewind(); on && !m_list.Eof(); on = m_list.Next()) {
        const long id = m_list.m_Uninum.GetLng();
        // Reading the code back after the seek keeps a seek that lands on a neighbouring key from
        // counting; ids of zero or less and ids with no subscriber are skipped, and a duplicate id
        // adds the same record once.
        if (id > 0 && m_abon.m_tagUniccod.Seek("==", id) && m_abon.m_Uniccod.GetLng() == id)
            members.insert(m_abon.RecNo());
    }
    // The file is closed here, so another load needs OpenCurrentListFile again.
    m_list.Close();
    // Only the marks that change are written: the others are right already.
    std::set<long> kept, left;
    // Example: marked {3,7}, members {7,9}: 7 is kept without a write, 3 is cleared (and stays in
    // left only if that write fails), 9 is marked, so n = 2 and marked = {7,9}.
    for (long r : MarkedRecords(m_abon)) {
        if (members.count(r))
            kept.insert(r);
        else if (!SetMark(m_abon, r, false))
            left.insert(r);
    }
    long n = 0;
    for (long r : members)
        if (kept.count(r) || SetMark(m_abon, r, true)) {
            ++n;
            left.insert(r);
        }
    // The sets are ordered, so marked comes out in record order.
    if (marked) marked->assign(left.begin(), left.end());
    m_abon.Rewind();
    return n;
}

bool CSpisOpovCatalog::DeleteCurrent() {
    if (!m_reg.EnsureOpen("Delete") || m_reg.Eof()) return false;
    // The file name is taken before the row is deleted, so the file can still be found afterwards.
    const std::string dbfname = m_reg.m_Dbfname.GetString();
    if (!m_reg.Edit()) return false;
    // A failed delete or write cancels the edit, so the row is left as it was and the file is not
    // touched.
    if (!m_reg.Delete() || !m_reg.Write()) {
        m_reg.Cancel();
        return false;
    }
    std::string p;
    // The file is opened and closed first, so a file that cannot be opened is not removed; the row
    // stays deleted either way.
    if (!listfiles::ListFilePath(m_root, dbfname, p) || !fsys::IsRegularFile(p) || !m_list.Open(p)) return false;
    m_list.Close();
    return fsys::DeleteRegularFile(p);
}

std::string CSpisOpovCatalog::ExportCurrent() {
    if (!OpenCurrentListFile() || !m_abon.EnsureOpen("Seek")) return std::string();
    // One time value serves the file name (hours, minutes, seconds, then day, month, year) and the
    // heading, so the two agree.
    const std::time_t now = Clock::Now();
    const std::string folder = path::Resolve(path::Join(m_root, "REPORT"));
    fsys::CreateDirectories(folder);
    const std::string file = path::Join(folder, "SPIS_" + Clock::Format("%H%M%S_%d%m%Y", now) + ".txt");
    const std::string dashes = "\r\n" + std::string(90, '-') + "\r\n";
    std::string out = "\r\n\tСПИСОК \"" + m_reg.m_Spisname.GetString() + "\" \r\n\t на " +
                      Clock::Format("%H:%M:%S %d.%m.%Y", now) + " \r\n" + dashes;
    int n = 0;
    for (bool on = m_list.Rewind(); on && !m_list.Eof(); on = m_list.Next()) {
        const long id = m_list.m_Uninum.GetLng();
        // Ids with no subscriber are left out and take no number, so the numbering has no gaps.
        if (!m_abon.m_tagUniccod.Seek("==", id) || m_abon.m_Uniccod.GetLng() != id) continue;
        out += txt::Format("| %02d | %s %s %s \"%s\"\r\n", ++n, m_abon.m_Fam.GetString().c_str(),
                           m_abon.m_Name.GetString().c_str(), m_abon.m_Otch.GetString().c_str(),
                           m_abon.m_Otdel.GetString().c_str());
    }
    out += dashes;
    m_list.Close();
    // The text is built in UTF-8 and converted to code page 1251 for the file; when the write
    // fails no path is returned.
    if (!fsys::WriteFileAtomic(file, cp::Utf8ToCp1251(out))) return std::string();
    return file;
}

std::string CSpisOpovCatalog::NewListName(CFoxTblOpovesh& reg, const std::string& dataRoot) {
    // Deleted rows count too: their numbers may still be in jobs and reports.
    long highest = 0;
    // When the register does not open the scan is skipped and numbering starts at SP000001.
    if (reg.EnsureOpen("Goto")) {
        const long count = reg.RecCount();
        for (long r = 1; r <= count; ++r) {
            if (!reg.Goto(r)) continue;
            const std::string name = txt::Trim(reg.m_Dbfname.GetString());
            // Only "SP" in any case followed by digits alone counts: "sp000041" gives 41, while
            // "SP12A" and a bare "SP" are skipped.
            if (name.size() < 3 || !txt::EqualsNoCase(name.substr(0, 2), "SP")) continue;
            bool digits = true;
            for (size_t i = 2; i < name.size(); ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
            if (!digits) continue;
            highest = std::max(highest, static_cast<long>(txt::Atoll(name.substr(2))));
        }
        reg.Rewind();
    }
    // Example: highest 41 gives SP000042; if that file exists SP000043 is tried, and so on; a name
    // whose path cannot be formed is returned as it is.
    for (long n = highest + 1;; ++n) {
        const std::string name = txt::Format("SP%06ld", n);
        std::string p;
        if (!listfiles::ListFilePath(dataRoot, name, p) || !fsys::Exists(p)) return name;
    }
}
