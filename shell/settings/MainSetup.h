// What the four pages of the settings sheet "Настройки" share without their
// windows: the hooks through which they change the running program at once
// (serial ports, modems, the contact-unit thread, the dialling settings), the
// profile access, and the texts of their combos. The pages are CSetupGeneral,
// CSetupCleaning, CSetupNotify and CSetupAuto; the widgets only show their values.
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

// The program's settings as the pages read and write them (section "Регистратор").
namespace setup_profile {
int Int(const char* key, int def);
// A key kept as text, read as its leading number.
int TextInt(const char* key, const char* def);
std::string Text(const char* key, const char* def);
void PutInt(const char* key, int value);
void PutText(const char* key, const std::string& value);
}  // namespace setup_profile

// Tells the operator through the hooks (nothing without a message hook).
inline void TellOperator(const MainSetupHooks& hooks, const std::string& text) {
    if (hooks.message) hooks.message(text);
}

// The index to store for a combo: its selection, or the stored value when nothing is selected.
inline int ComboToStore(int index, int stored) { return index < 0 ? stored : index; }
// The number an edit's text stands for, kept within [lo, hi].
int EditNumber(const std::string& text, int lo, int hi);

// The texts of the page's combos, for the widgets and the screenshots.
namespace setup_text {
extern const std::vector<std::string> kStartViews;
extern const std::vector<std::string> kToneFill;
extern const std::vector<std::string> kRecordCalls;
extern const std::vector<std::string> kSources;
std::vector<std::string> PortItems();   // "не используется ", "COM 1 " .. "COM 9"
std::vector<std::string> LimitItems();  // "не ограничено", "1" .. "30"
}  // namespace setup_text
