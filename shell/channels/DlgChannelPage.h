// One page of a channel's additional settings: its controls are made from the
// page's description (ChannelSettings.h), a check for a logical field, radio
// buttons for a choice, an edit for the rest (digits only where the field takes
// digits; the dial-number filter runs on every change of a number), a group
// box around the controls of a group. A message file's edit has its "..."
// (the message chooser) and, on the answering machine's page, "Запись
// сообщения" (the sound recorder on the program's sound threads), which put
// the chosen or recorded file's name into it. In view-only mode the edits are
// read-only and the other controls disabled.
#pragma once
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/channels/ChannelSettings.h"

class QAbstractButton;
class QPushButton;

class CDlgChannelPage : public QWidget {
    Q_OBJECT
public:
    CDlgChannelPage(const ChannelPage& page, CChannelSettings& values, bool readOnly, QWidget* parent = nullptr);
    void Show();        // the values into the controls
    void TakeValues();  // the controls into the values
    QWidget* Control(const std::string& field) const;
    // A button of the page by its number ("..." 1108 or 1068, "Запись сообщения" 1150); null when none.
    QPushButton* Button(int id) const;
    // Sets a control as the operator would (tests and screenshots).
    void Type(const std::string& field, const std::string& text);
    const ChannelPage& Page() const { return m_page; }

private:
    void EnableControls();
    QWidget* Row(const std::vector<QWidget*>& widgets);
    QPushButton* AddButton(int id, const char* text, bool readOnly, std::function<void()> onClick);
    // The radio button of option `index` of a choice (null for one stored nowhere).
    static QAbstractButton* Radio(QWidget* choice, int index);

    const ChannelPage& m_page;
    CChannelSettings& m_values;
    std::map<std::string, QWidget*> m_controls;
    std::map<int, QPushButton*> m_buttons;
};
