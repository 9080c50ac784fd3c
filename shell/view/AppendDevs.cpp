/*
 * Holds the state and actions of the dialog for a recorder that no `devs` record knows. OnOpen
 * loads the device names and their record numbers side by side, so a list index maps to a record.
 * OnAdd appends a devs record and four lines records for the next devid. OnReplace rewrites the
 * chosen record's path and name with this device's.
 */
#include "shell/view/AppendDevs.h"

#include "platform/MessageService.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblDevs.h"

const char* const CAppendDevs::kTitle = "Работа с устройствами";

CAppendDevs::CAppendDevs(CFoxTblDevs& devs, const std::string& devicePath)
    : m_devs(devs), m_strPath(devicePath), m_strSerial(SerialOf(devicePath)) {}

std::string CAppendDevs::SerialOf(const std::string& devicePath) {
    std::string path = devicePath;
    const int last = txt::ReverseFind(path, '#');
    if (last >= 0) path = txt::Left(path, last);
    const int prev = txt::ReverseFind(path, '#');
    // For "a#b#SERIAL12345#c", cutting at the last '#' gives "a#b#SERIAL12345"; the text after the
    // remaining last '#' is "SERIAL12345", and its first 8 characters, "SERIAL12", are kept. With
    // no '#' left, prev is -1 and the text is taken from the start.
    std::string serial = txt::Left(txt::Mid(path, prev + 1), 8);
    if (txt::Find(serial, "&") >= 0) serial.clear();
    return serial;
}

void CAppendDevs::OnOpen() {
    AfxMessageBox(txt::Format("Найдено новое устройство регистрации   %s", m_strSerial.c_str()),
                  MB_OK | MB_ICONINFORMATION);
    m_bAddEnabled = true;
    m_bReplaceEnabled = false;
    m_list.clear();
    m_listRecNo.clear();
    // Names and record numbers are pushed together, so the two vectors stay the same length and in
    // the same order.
    for (bool on = m_devs.Rewind(); on && !m_devs.Eof(); on = m_devs.Next()) {
        m_list.push_back(m_devs.m_Devname.GetString());
        m_listRecNo.push_back(m_devs.RecNo());
    }
}

void CAppendDevs::OnListFocus() { m_bReplaceEnabled = !m_list.empty(); }

bool CAppendDevs::OnAdd() {
    const long devid = m_devs.NextDevid();
    if (!m_devs.Blank()) return false;
    m_devs.m_Devid = devid;
    m_devs.m_Devname = m_strSerial.empty() ? txt::Format("Рег %ld", devid) : m_strSerial;
    m_devs.m_Devsystem = m_strPath;
    if (!m_devs.Append()) return false;
    // A failure here returns false but keeps the devs record and any lines records already
    // appended.
    for (int lins = 1; lins <= 4; ++lins) {
        if (!m_lines.Blank()) return false;
        m_lines.SetNewLineDefaults(devid, lins, CFoxTblLines::NewLineName(m_strSerial, devid, lins));
        if (!m_lines.Append()) return false;
    }
    m_nAddedDevid = devid;
    return true;
}

bool CAppendDevs::OnReplace(int index) {
    if (index < 0 || index >= static_cast<int>(m_listRecNo.size())) return false;
    // The record is reached by the record number saved at opening, not by the list position.
    if (!m_devs.Goto(m_listRecNo[static_cast<size_t>(index)]) || !m_devs.Edit(-1)) return false;
    m_devs.m_Devsystem = m_strPath;
    m_devs.m_Devname = m_strSerial;
    if (!m_devs.Write()) return false;
    m_bAddEnabled = false;
    // After a replace, adding is disabled and the add button's text changes.
    m_strAddText = "Редакт.";
    return true;
}
