// Automatic notification page "Автооповещение" of the settings sheet without its window: what it reads, what it stores
// on OK and what it changes at once (shared rules in MainSetup.h).
#pragma once
#include <string>
#include <vector>

#include "shell/settings/MainSetup.h"

class CSetupAuto {
public:
    struct ListEntry {
        std::string name;   // trimmed spisname
        int number = 0;     // the last two characters of the trimmed dbfname
    };
    static constexpr int kMaxMessageSeconds = 300;
    static constexpr int kMaxTcpPort = 65535;
    static const char* const kRestartNeeded;  // "Для запуска автооповещения перезапустите задачу !!!"
    static const char* const kBadTcpPort;

    explicit CSetupAuto(MainSetupHooks& hooks) : m_hooks(hooks) {}
    // `lists`: the lists of `opovesh` in natural order; `ports`: the serial ports present.
    void Load(std::vector<ListEntry> lists, std::vector<int> ports);
    // False (and a message, nothing stored) when a value is refused.
    bool Store();

    // Which controls the chosen source shows.
    struct Visible {
        bool list = false, message = false, port = false, tcp = false;
    };
    static Visible ControlsFor(int source);
    // The list number of a dbfname ("…07" is 7).
    static int ListNumber(const std::string& dbfname);
    // The port combo's items: "не используется" and "COM%d" of each port.
    std::vector<std::string> PortItems() const;

    std::vector<ListEntry> m_lists;
    std::vector<int> m_ports;
    int m_nSource = 0;         // Автозапуск combo (-1: none)
    int m_nListIndex = -1;     // index into m_lists
    std::string m_strMaxTime;  // МаксВремАвто
    bool m_bStartOnMax = false;
    std::string m_strPortText; // the port combo's text ("не используется" or "COMn")
    std::string m_strTcpPort;

private:
    MainSetupHooks& m_hooks;
    int m_nSourceStored = 0;
    int m_nPortOpened = 0;
};
