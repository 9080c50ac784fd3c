// CSearchForm: the search pane (form 103): 32 channel checks and a typed list
// of channels (any of 1 to 128, for the recorders after the fourth), the date and
// time-of-day spans, the number, the call type and the length. "Поиск" turns
// them into the register's filter (SearchCriteria), stores it in the document
// and in g_strFilter and tells the grid. A typed value that cannot be put into
// the filter is refused with a box and the filter stays as it was.
#pragma once
#include <QWidget>

#include "viewer/SearchCriteria.h"
#include "viewer/UsbDoc.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

namespace viewer {

// The control id of channel n's check (1..32).
int ChannelCheckId(int channel);
// The control id of the typed channel list.
constexpr int kChannelListId = 1049;

class CSearchForm : public QWidget, public IUsbView {
    Q_OBJECT
public:
    explicit CSearchForm(CUsbDoc* doc, QWidget* parent = nullptr);
    ~CSearchForm() override;

    void OnInitialUpdate();
    // The search pane ignores every hint.
    void OnUpdate(IUsbView* sender, int hint) override {}

    SearchCriteria Criteria() const;
    void SetCriteria(const SearchCriteria& c);
    // "Поиск": false when a value was refused.
    bool OnSearch();

    QCheckBox* ChannelCheck(int channel) const { return m_channels[channel]; }
    QLineEdit* ChannelList() const { return m_channelList; }

private:
    CUsbDoc* m_pDoc;
    QCheckBox* m_channels[kChannelChecks + 1] = {};
    QLineEdit* m_channelList;
    QCheckBox* m_byDate;
    QDateEdit* m_firstDay;
    QDateEdit* m_lastDay;
    QCheckBox* m_byTime;
    QTimeEdit* m_firstTime;
    QTimeEdit* m_lastTime;
    QCheckBox* m_byNumber;
    QLineEdit* m_number;
    QCheckBox* m_byType;
    QComboBox* m_type;
    QCheckBox* m_byLength;
    QLineEdit* m_length;
    QRadioButton* m_atLeast;
    QRadioButton* m_atMost;
};

}  // namespace viewer
