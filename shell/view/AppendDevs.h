// What the dialog "Работа с устройствами" does when discovery meets a recorder
// that no `devs` record knows: the operator adds it as a new device (a `devs`
// record and the four `lines` records of its channels) or moves a known device
// record to it ("Заменить"). The dialog (DlgAppendDevs.h) only shows this state
// and forwards its buttons, so a test drives the whole of it from here.
#pragma once
#include <string>
#include <vector>

#include "shell/tables/FoxTblLines.h"

class CFoxTblDevs;

class CAppendDevs {
public:
    // `devs` is the registration window's table; the lines table is our own.
    CAppendDevs(CFoxTblDevs& devs, const std::string& devicePath);

    // The serial in a device path: the path is cut before its last "#", and at
    // most 8 characters after the last "#" that remains are taken; a serial
    // holding "&" is no serial (empty).
    static std::string SerialOf(const std::string& devicePath);

    // Opening: tells the operator about the new device (information box), fills
    // the list with the names of the known devices and enables "Добавить" only.
    void OnOpen();
    // The list got the focus: "Заменить" is enabled when it holds an entry.
    void OnListFocus();
    // "Добавить": registers the device with the next devid and its four
    // channels; true when the dialog closes.
    bool OnAdd();
    // "Заменить" with list entry `index` (-1: none): that record now names this
    // device; true when the dialog closes (nothing happens without a selection).
    bool OnReplace(int index);

    const std::string& DevicePath() const { return m_strPath; }
    const std::string& Serial() const { return m_strSerial; }
    const std::vector<std::string>& List() const { return m_list; }
    bool AddEnabled() const { return m_bAddEnabled; }
    bool ReplaceEnabled() const { return m_bReplaceEnabled; }
    const std::string& AddText() const { return m_strAddText; }
    bool IsNewDevice() const { return m_bNewDevice; }
    // The devid the device was registered with ("Добавить"), 0 otherwise.
    long AddedDevid() const { return m_nAddedDevid; }

    static const char* const kTitle;  // "Работа с устройствами"

private:
    CFoxTblDevs& m_devs;
    CFoxTblLines m_lines;
    std::string m_strPath;
    std::string m_strSerial;
    bool m_bNewDevice = true;
    std::vector<std::string> m_list;
    std::vector<long> m_listRecNo;
    bool m_bAddEnabled = false;  // disabled by the dialog's template until opened
    bool m_bReplaceEnabled = false;
    std::string m_strAddText = "Добавить";
    long m_nAddedDevid = 0;
};
