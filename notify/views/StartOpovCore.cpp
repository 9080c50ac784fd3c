// The start dialog's values and checks, and the list thinning.
#include "notify/views/StartOpovCore.h"

#include <cstdio>
#include <vector>

#include "notify/lists/SpisOpovCatalog.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/ListFiles.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

// The console's form of the dialog: no SMS-only choice, the list name only a label, and two
// criteria, so Load turns a stored criterion 2 into 1.
StartOpovForm StartOpovForm::Console() {
    StartOpovForm form;
    form.offerSmsOnly = false;
    form.listButton = false;
    form.criteria = 2;
    return form;
}

void CStartOpovCore::Load(CFoxTblOpovesh& reg, long record) {
    m_nRecord = record;
    // A record of 0 or less, a table that does not open or a failed Goto gives the one-off
    // message; the list, criterion and SMS fields then keep the values they already had.
    if (record > 0 && reg.EnsureOpen("Goto") && reg.Goto(record)) {
        // Both names are set so that OnOK checks the loaded message even after m_strMessage is
        // changed.
        m_strMessage = m_strFirstMessage = txt::Trim(reg.m_Filename.GetString());
        m_strList = txt::Trim(reg.m_Spisname.GetString());
        m_nKrit = static_cast<int>(reg.m_Krit_opov.GetLng());
        m_strSmsText = txt::TrimRight(reg.m_Smstext.GetString());
        m_bSendSms = m_bSavedSendSms = reg.m_Smssend.GetLng() != 0;
    } else {
        m_strMessage = m_strFirstMessage = kOneOffMessage;
    }
    // With criteria 2, a stored 2 becomes 1 and a stored 5 becomes 0; with the default 3, only
    // values outside 0..2 change.
    if (m_nKrit < 0 || m_nKrit > 2)
        m_nKrit = 0;
    else if (m_nKrit >= m_form.criteria)
        m_nKrit = m_form.criteria - 1;
}

void CStartOpovCore::OnNoCalls(bool smsOnly) {
    if (!m_form.offerSmsOnly) return;
    // Entering SMS-only saves the operator's choice and forces sending on; leaving restores it. A
    // call with the current state changes nothing, because it is compared with m_bSmsOnly first.
    if (smsOnly && !m_bSmsOnly) {
        m_bSavedSendSms = m_bSendSms;
        m_bSendSms = true;
        m_bSendSmsEnabled = false;
    } else if (!smsOnly && m_bSmsOnly) {
        m_bSendSmsEnabled = true;
        m_bSendSms = m_bSavedSendSms;
    }
    m_bSmsOnly = smsOnly;
}

bool CStartOpovCore::OnOK() {
    if (m_bSmsOnly) return true;
    std::string file;
    const bool safe = listfiles::MessageFilePath(m_root, m_strFirstMessage, file);
    if (safe && fsys::IsRegularFile(file)) {
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
            std::fclose(f);
            return true;
        }
    }
    // A name that fails the safety check is only shown in the message, joined to the folder; it is
    // never opened.
    const std::string shown = safe ? file : path::Join(listfiles::MessageFolder(m_root), m_strFirstMessage);
    AfxMessageBox(m_form.missingHead + shown + m_form.missingTail);
    return false;
}

std::string CStartOpovCore::ListenPath() {
    std::string file;
    if (listfiles::MessageFilePath(m_root, m_strMessage, file)) {
        // The file is opened "r+b", which needs write access, so a read-only or locked file counts
        // as unopenable here.
        if (std::FILE* f = std::fopen(file.c_str(), "r+b")) {
            std::fclose(f);
            return file;
        }
    }
    AfxMessageBox(m_form.cannotOpen, MB_OK | MB_ICONSTOP);
    return std::string();
}

StartChoice CStartOpovCore::Choice() const {
    StartChoice c;
    c.kritOpov = m_nKrit;
    c.smsText = m_strSmsText;
    c.sendSms = m_bSendSms;
    c.smsOnly = m_bSmsOnly;
    return c;
}

long CEndOpovSpisCore::Load() {
    if (!m_abon.EnsureOpen("Open")) return 0;
    m_abon.SetFilter("");
    CSpisOpovCatalog::ClearMarks(m_abon);
    long n = 0;
    CFoxTblObrspis list;
    // When "tempSP" does not open, no subscriber is marked, but the filter is still set and 0 is
    // returned.
    if (list.Open(path::Join(listfiles::ListFolder(m_root), COpovStartCore::kTempList))) {
        std::vector<long> ids;
        for (bool on = list.Rewind(); on && !list.Eof(); on = list.Next()) ids.push_back(list.m_Uninum.GetLng());
        // All ids are read and the list is closed before any subscriber is edited.
        list.Close();
        for (long id : ids) {
            // Ids of 0 or less are skipped, and so is a seek that lands on a different code; n
            // counts only the writes that succeed.
            if (id <= 0 || !m_abon.m_tagUniccod.Seek("==", id) || m_abon.m_Uniccod.GetLng() != id) continue;
            if (m_abon.Edit()) {
                m_abon.m_Spissel = true;
                if (m_abon.Write()) ++n;
            }
        }
    }
    // The filter leaves only the marked subscribers in view.
    m_abon.SetFilter("Spissel");
    m_abon.Rewind();
    return n;
}

bool CEndOpovSpisCore::Drop(long recno) {
    if (!m_abon.IsOpen() || !m_abon.Goto(recno) || !m_abon.Edit()) return false;
    m_abon.m_Spissel = false;
    const bool ok = m_abon.Write();
    // The view starts again from the top, since the dropped record no longer passes the filter.
    m_abon.Rewind();
    return ok;
}

bool CEndOpovSpisCore::Save() {
    if (!m_abon.IsOpen()) return false;
    std::vector<long> ids;
    for (bool on = m_abon.Rewind(); on && !m_abon.Eof(); on = m_abon.Next())
        if (m_abon.m_Spissel.GetLng()) ids.push_back(m_abon.m_Uniccod.GetLng());
    return CreateListFile(path::Join(listfiles::ListFolder(m_root), COpovStartCore::kTempList), ids);
}
