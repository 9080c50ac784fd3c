// The list builder's settings, member moves and save.
#include "notify/lists/ListBuilder.h"

#include <cstdio>
#include <vector>

#include "notify/lists/SpisOpovCatalog.h"
#include "notify/tables/ListFiles.h"
#include "platform/Clock.h"
#include "platform/FileSys.h"
#include "platform/Text.h"

const char* const CListBuilder::kNoName = "Введите имя списка оповещения";
const char* const CListBuilder::kNoMessage = "Файл оповещения не выбран !!!";
const char* const CListBuilder::kNoMembers = "Пустой список оповещения!!!";
const char* const CListBuilder::kNoFile =
    "Файл отсутствует ,поврежден или нет доступа!!!\r\nРабота с файлом невозможна.";

// A new list starts empty, with a fresh list file name from the catalogue. An existing one copies
// its register row, and m_nHotStart remembers the hot number it had on opening.
bool CListBuilder::Init(bool newList, const std::vector<long>* marked) {
    m_bNew = newList;
    if (newList) {
        m_strName = m_strComment = m_strLastEdit = m_strFile = m_strSmsText = "";
        m_nHotNum = m_nHotStart = m_nKrit = 0;
        m_bSmsSend = m_bVipFirst = false;
        m_strDbfName = CSpisOpovCatalog::NewListName(*m_pReg, m_root);
    } else {
        m_strName = m_pReg->m_Spisname.GetString();
        m_strSmsText = m_pReg->m_Smstext.GetString();
        m_bSmsSend = m_pReg->m_Smssend.GetLng() != 0;
        m_strFile = m_pReg->m_Filename.GetString();
        m_strComment = m_pReg->m_Comment.GetString();
        m_strLastEdit = m_pReg->m_Lastupdate.GetString();
        m_strDbfName = txt::Trim(m_pReg->m_Dbfname.GetString());
        m_nHotNum = m_nHotStart = static_cast<int>(m_pReg->m_Hot_num.GetLng());
        m_nKrit = static_cast<int>(m_pReg->m_Krit_opov.GetLng());
        m_bVipFirst = m_pReg->m_Vip_first.GetLng() != 0;
    }
    // Both views read the same abonent directory. The Spissel mark alone splits it: A shows
    // unmarked subscribers and B marked ones.
    if (!m_tblA.EnsureOpen("SetFilter") || !m_tblB.EnsureOpen("SetFilter")) return false;
    if (!m_tblA.SetFilter("NOT(Spissel)") || !m_tblB.SetFilter("Spissel")) return false;
    m_members.clear();
    // A caller that knows the marked records saves a pass over B; otherwise B is walked once to
    // collect them.
    if (marked)
        m_members.insert(marked->begin(), marked->end());
    else
        for (bool on = m_tblB.Rewind(); on && !m_tblB.Eof(); on = m_tblB.Next()) m_members.insert(m_tblB.RecNo());
    // Nobody marked (the caller says so): the members' order would read the
    // whole directory to find that out. An empty range keeps it empty until
    // a move brings the first member in.
    m_bMembersClosed = marked && m_members.empty() &&
                       m_tblB.m_tagFam.SetScope(CFoxValue::Text("B"), CFoxValue::Text("A"));
    m_tblA.m_tagFam.Rewind();
    m_tblB.m_tagFam.Rewind();
    return true;
}

bool CListBuilder::SetMark(CFoxTblAbonent& t, long recno, bool on) {
    // A record number of zero or less, or a failed positioning, lock or write, leaves the mark and
    // m_members unchanged.
    if (recno <= 0 || !t.Goto(recno) || !t.Edit()) return false;
    t.m_Spissel = on;
    if (!t.Write()) return false;
    // The first member brought in lifts the empty scope, so B can show it.
    if (on && m_bMembersClosed) {
        m_tblB.m_tagFam.ClearScope();
        m_bMembersClosed = false;
    }
    if (on)
        m_members.insert(recno);
    else
        m_members.erase(recno);
    return true;
}

bool CListBuilder::MoveRight(long recnoA) { return SetMark(m_tblA, recnoA, true); }
bool CListBuilder::MoveLeft(long recnoB) { return SetMark(m_tblB, recnoB, false); }

namespace {

// The record numbers an order shows (its filter applied), collected before any
// of them is changed: a changed mark takes the record out of the filter.
std::vector<long> Shown(CFoxTblAbonent& t) {
    std::vector<long> r;
    for (bool on = t.Rewind(); on && !t.Eof(); on = t.Next()) r.push_back(t.RecNo());
    return r;
}

}  // namespace

bool CListBuilder::MoveAllRight() {
    bool ok = true;
    // SetMark runs before `&& ok`, so one failure does not stop the remaining records; the result
    // is false if any failed.
    for (long r : Shown(m_tblA)) ok = SetMark(m_tblA, r, true) && ok;
    m_tblA.m_tagFam.Rewind();
    m_tblB.m_tagFam.Rewind();
    return ok;
}

bool CListBuilder::MoveAllLeft() {
    bool ok = true;
    for (long r : Shown(m_tblB)) ok = SetMark(m_tblB, r, false) && ok;
    m_tblA.m_tagFam.Rewind();
    m_tblB.m_tagFam.Rewind();
    return ok;
}

bool CListBuilder::Find(CFoxTblAbonent& view, const std::string& text) {
    const std::string key = txt::MakeUpper(txt::Trim(text));
    // An empty or blank key goes back to the first record instead of seeking.
    if (key.empty()) return view.m_tagFam.Rewind();
    // Seeks the first surname at or after the upper-cased key, so a prefix such as "ИВ" lands on
    // the first name starting with it.
    return view.m_tagFam.Seek(">=", key) != 0;
}

long CListBuilder::MemberCount() {
    long n = 0;
    for (bool on = m_tblB.Rewind(); on && !m_tblB.Eof(); on = m_tblB.Next()) ++n;
    return n;
}

std::string CListBuilder::Save(int* focusControl) {
    if (focusControl) *focusControl = 0;
    // Trimmed before the checks, so a name of spaces counts as empty.
    for (std::string* s : {&m_strName, &m_strComment, &m_strDbfName, &m_strFile, &m_strSmsText}) *s = txt::Trim(*s);
    if (m_strName.empty()) {
        if (focusControl) *focusControl = 1058;
        return kNoName;
    }
    if (m_strFile.empty()) {
        if (focusControl) *focusControl = 1068;
        return kNoMessage;
    }
    std::string probe;
    if (!listfiles::MessageFilePath(m_root, m_strFile, probe)) {
        if (focusControl) *focusControl = 1068;
        return kNoFile;
    }
    // The list file stores the members' Uniccod values, not record numbers.
    const std::vector<long> ids = MemberIds();
    if (ids.empty()) return kNoMembers;
    // The members first: a register row never names a list file that was not written.
    if (!WriteListFile(ids)) return CSpisOpovCatalog::kListMissing;
    // A new list appends a blank row; an existing one edits the row that reg stands on. Dbfname is
    // written only for a new row, so an existing list keeps its file.
    if (m_bNew ? !m_pReg->Blank() : !m_pReg->Edit()) return "Реестр списков недоступен";
    m_pReg->m_Spisname = m_strName;
    m_pReg->m_Smstext = m_strSmsText;
    m_pReg->m_Smssend = m_bSmsSend;
    m_pReg->m_Filename = m_strFile;
    m_pReg->m_Comment = m_strComment;
    if (m_bNew) m_pReg->m_Dbfname = m_strDbfName;
    m_pReg->m_Krit_opov = m_nKrit;
    m_pReg->m_Hot_num = m_nHotNum;
    m_pReg->m_Vip_first = m_bVipFirst;
    m_pReg->m_Lastupdate = static_cast<long>(Clock::Now());
    if (!(m_bNew ? m_pReg->Append() : m_pReg->Write())) {
        // A failed append or write cancels the pending edit, and the save reports failure.
        m_pReg->Cancel();
        return "Реестр списков не сохранен";
    }
    return std::string();
}

std::vector<long> CListBuilder::MemberIds() {
    std::vector<long> ids;
    ids.reserve(m_members.size());
    for (long r : m_members) {
        // Each remembered record is checked again, and one that was deleted or unmarked since is
        // skipped.
        if (!m_tblB.Goto(r) || m_tblB.Deleted() || m_tblB.m_Spissel.GetLng() == 0) continue;
        ids.push_back(m_tblB.m_Uniccod.GetLng());
    }
    return ids;
}

bool CListBuilder::WriteListFile() { return WriteListFile(MemberIds()); }

bool CListBuilder::WriteListFile(const std::vector<long>& ids) {
    std::string p;
    if (!listfiles::ListFilePath(m_root, m_strDbfName, p)) return false;
    fsys::CreateDirectories(listfiles::ListFolder(m_root));
    // Written whole under a temporary name and renamed over the old file, so a
    // run that reads the list meanwhile keeps the complete old one and a
    // failure leaves it as it was.
    const std::string temp = p + ".part";
    m_tblList.Close();
    // Create is followed by an exclusive open of the temporary file, which gets one row per id.
    if (!m_tblList.Create(temp, UM_EXCL | UM_RDWR) || !m_tblList.Open(temp, UM_EXCL | UM_RDWR)) return false;
    bool ok = true;
    for (long id : ids) {
        ok = m_tblList.Blank();
        if (!ok) break;
        m_tblList.m_Uninum = id;
        ok = m_tblList.Append();
    }
    m_tblList.Close();
    if (ok && std::rename(temp.c_str(), p.c_str()) == 0) return true;
    // On any failure the partial file is deleted, and the existing list file is left untouched.
    fsys::DeleteRegularFile(temp);
    return false;
}
