// The sheet "Настройки канала" of channel types 1-4 and 6 (its pages in the
// order of the type), and the level dialog "Активация по уровню" of types 5
// and 7 (the single page CDlgVoiceParam, without tabs). On OK the pages' values
// are written into the channel's `lines` record; a refused value (an unsafe file
// name) keeps the sheet open with a message; view-only mode disables OK. The
// sheet is never narrower than its tabs, so all seven show at its default size.
#pragma once
#include <QDialog>
#include <vector>

#include "shell/channels/ChannelSettings.h"
#include "shell/tables/FoxTblLines.h"

class CDlgChannelPage;
class QTabWidget;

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
