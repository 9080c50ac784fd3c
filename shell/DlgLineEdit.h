// The channel editor "Редактирование настроек канала" and the additional
// settings of a channel: the sheet "Настройки канала" (CDlgTlfSheet, its pages
// built from the page descriptions of ChannelSettings.h), the level dialog
// CDlgVoiceParam, and for type 8 the sheet "Настройки BSK". Each writes the
// `lines` record itself on OK; in view-only mode everything opens read-only and
// OK is disabled.
#pragma once
#include <QDialog>
#include <QWidget>
#include <map>
#include <string>

#include "shell/ChannelSettings.h"
#include "shell/DovrelView.h"
#include "shell/FoxTblLines.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// One page of channel settings: its controls made from the page's description.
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
    const ChannelPage& m_page;
    CChannelSettings& m_values;
    std::map<std::string, QWidget*> m_controls;
};

// The sheet of types 1-4 and 6 and the level dialog of types 5 and 7.
class CDlgTlfSheet : public QDialog {
    Q_OBJECT
public:
    CDlgTlfSheet(CFoxTblLines& table, int line, int type, bool readOnly, QWidget* parent = nullptr);
    CDlgChannelPage* Page(int index) const;
    int PageCount() const;
    QTabWidget* Tabs() const { return m_tabs; }
    CChannelSettings& Values() { return m_values; }
    // OK: the pages' values are written; false (sheet stays open, message shown) when refused.
    bool StorePages();
    void accept() override;

private:
    CFoxTblLines& m_table;
    int m_nLine;
    bool m_bReadOnly;
    CChannelSettings m_values;
    QTabWidget* m_tabs = nullptr;
    std::vector<CDlgChannelPage*> m_pages;
};

class CDlgLineEdit : public QDialog {
    Q_OBJECT
public:
    CDlgLineEdit(int line, bool readOnly, QWidget* parent = nullptr);
    // The registration window's channel editor: IDOK when the record was written.
    static int Run(const CDovrelView::LineEditRequest& request);

    // "Дополнительные настройки": the additional settings of the type chosen now; returns the result.
    int OnMoreSettings();
    void TakeValues();
    void accept() override;

    CLineEditor m_logic;
    CFoxTblLines m_table;
    QLineEdit *m_name, *m_hranday, *m_mintime;
    QComboBox* m_type;
    QCheckBox* m_autoDelete;
    QPushButton *m_more, *m_ok;
    // Runs the additional settings' dialog (modal runner by default; tests look at it).
    std::function<int(QDialog&)> m_runMore;
};
