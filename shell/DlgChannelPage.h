// One page of a channel's additional settings: its controls are made from the
// page's description (ChannelSettings.h), a check for a logical field, radio
// buttons for a choice, an edit for the rest (digits only where the field takes
// digits; the dial-number filter runs on every change of a number). In view-only
// mode the edits are read-only and the other controls disabled.
#pragma once
#include <QWidget>
#include <map>
#include <string>

#include "shell/ChannelSettings.h"

class CDlgChannelPage : public QWidget {
    Q_OBJECT
public:
    CDlgChannelPage(const ChannelPage& page, CChannelSettings& values, bool readOnly, QWidget* parent = nullptr);
    void Show();        // the values into the controls
    void TakeValues();  // the controls into the values
    QWidget* Control(const std::string& field) const;
    // Sets a control as the operator would (tests and screenshots).
    void Type(const std::string& field, const std::string& text);
    const ChannelPage& Page() const { return m_page; }

private:
    void EnableControls();

    const ChannelPage& m_page;
    CChannelSettings& m_values;
    std::map<std::string, QWidget*> m_controls;
};
