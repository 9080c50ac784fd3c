// The settings sheet "Настройки" without its window: the four pages' values,
// how each is read from the program's settings, what each stores on OK, and
// what the general and automatic pages change at once (serial ports, modems,
// the contact-unit thread). The widgets (DlgMainSetup.h) only show these values.
//
// Common rules of the pages:
//   - a combo box with no selection (index -1) keeps the value the page opened
//     with; -1 is never stored;
//   - a number typed into an edit counts by its leading digits, an empty or
//     non-numeric text is 0, and it is kept within the range of its setting;
//   - a page stores only when it has been shown (the caller decides), and
//     Cancel stores nothing (except the immediate port writes of the general page).
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What the pages change outside the settings store; the program binds these to
// its application object, tests to recorders of their own.
struct MainSetupHooks {
    std::function<void()> closeSwitchPort;
    std::function<std::string(const std::string&)> sendSwitchCommand;
    std::function<void(int modem)> closeModemPort;
    std::function<bool(int modem)> initModem;
    std::function<void(int modem)> stopModemThread;
    std::function<bool(int modem)> modemPortOpen;
    std::function<std::string(int modem)> requestBalance;
    // The notification page's values were stored: the running program takes them.
    std::function<void()> applyNotifySettings;
    // The contact-unit thread: whether it runs, stop it, start it on the stored port.
    std::function<bool()> bskThreadRunning;
    std::function<void()> stopBskThread;
    std::function<void()> restartBskThread;
    std::function<void(const std::string&)> writeOpvLog;
    std::function<void(int source)> setAutoStart;
    // Messages to the operator (an information box in the program).
    std::function<void(const std::string&)> message;
};

// The index to store for a combo: its selection, or the stored value when nothing is selected.
inline int ComboToStore(int index, int stored) { return index < 0 ? stored : index; }
// The number an edit's text stands for, kept within [lo, hi].
int EditNumber(const std::string& text, int lo, int hi);

// General page "Общие".
class CSetupGeneral {
public:
    static constexpr int kMaxPort = 9;
    static constexpr int kMaxSiteChars = 100;
    static const char* const kSwitchConnected;  // "Устройство отбора подключено"
    static const char* const kSwitchOdd;        // "Непонятный ответ "

    explicit CSetupGeneral(MainSetupHooks& hooks) : m_hooks(hooks) {}
    void Load();
    void Store();

    // The combo index shown for a stored port (-1 for a port the combo does not offer).
    static int PortIndex(int port) { return port >= 0 && port <= kMaxPort ? port : -1; }
    // Selection changes: stored at once.
    void OnSwitchPortChanged(int index);
    void OnModemPortChanged(int modem, int index);
    // "тест" buttons: enabled while the port is not 0.
    bool SwitchTestEnabled() const { return m_nSwitchPort > 0; }
    bool ModemTestEnabled(int modem) const { return (modem == 2 ? m_nGsm2 : m_nGsm1) > 0; }
    void OnTestSwitch();
    void OnTestModem(int modem);

    std::string m_strSite;
    int m_nSwitchPort = 0;  // Перехват_отбор (as stored; shown through PortIndex)
    int m_nNotRestore = 0;
    int m_nGsm1 = 0;
    int m_nGsm2 = 0;
    int m_nStartView = 0;   // ZAPUSK_VID, combo index 0..4 (or -1)
    // The combo selections (-1: none).
    int m_nSwitchIndex = 0, m_nGsm1Index = 0, m_nGsm2Index = 0;

private:
    MainSetupHooks& m_hooks;
    int m_nStartViewStored = 0;
};

// Cleaning page "Автоматическая очистка".
class CSetupCleaning {
public:
    void Load();
    void Store();
    // The day checks and the hour are enabled while "Разрешить" is on.
    bool DaysEnabled() const { return m_bEnable; }

    bool m_bEnable = false;      // Автоудаление
    bool m_bDays[7] = {};        // keys "1" (Sunday) to "7"
    std::string m_strHour;       // час, shown "%02d"
};

// Notification page "Оповещение".
class CSetupNotify {
public:
    static constexpr int kMaxLimit = 30;
    explicit CSetupNotify(MainSetupHooks& hooks) : m_hooks(hooks) {}
    void Load();
    void Store();

    // Combo indexes (-1: none selected; the opened value is kept).
    int m_nBusy = 0, m_nNoAnswer = 0, m_nHungUp = 0, m_nWrongCode = 0;  // 0 "не ограничено", 1..30
    int m_nNaborMini = 5;   // 0..7
    int m_nToneFill = 2;    // ТонМеждуКПВ 0..2
    int m_nRecordCalls = 0; // Уровень_ответов 0..2
    std::string m_strFirstGap = "7";     // Первый_КПВ
    std::string m_strWait = "20";        // Время_неответа
    std::string m_strLineHangup = "12";  // Время_отбоя_линии
    bool m_bNoAttenuation = false;

private:
    MainSetupHooks& m_hooks;
    int m_opened[7] = {};
};

// Automatic notification page "Автооповещение".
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

// The texts of the page's combos, for the widgets and the screenshots.
namespace setup_text {
extern const std::vector<std::string> kStartViews;
extern const std::vector<std::string> kToneFill;
extern const std::vector<std::string> kRecordCalls;
extern const std::vector<std::string> kSources;
std::vector<std::string> PortItems();   // "не используется ", "COM 1 " .. "COM 9"
std::vector<std::string> LimitItems();  // "не ограничено", "1" .. "30"
}  // namespace setup_text
