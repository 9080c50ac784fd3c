/*
 * Builds the search pane's widgets, copies their state to and from a SearchCriteria, and on a
 * search turns that value into the register filter. Criteria() reads every widget and
 * SetCriteria() writes them back. OnSearch() first parses the typed channel list on its own to
 * catch bad text, then builds the filter. It stores the filter globally and in the document with a
 * planned index range, and asks the document to refresh the other views. The pane adds itself to
 * the document's views on construction and removes itself on destruction.
 */
#include "viewer/SearchForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

#include "platform/MessageService.h"
#include "platform/qt/WaitCursor.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

namespace {
// Converts this file's UTF-8 literals to QString.
QString U(const char* s) { return QString::fromUtf8(s); }

// Only day, month and year are set, in std::tm's conventions: month 12 becomes tm_mon 11 and a
// year y becomes tm_year y - 1900; the time fields stay zero.
std::tm DayOf(const QDate& d) {
    std::tm t{};
    t.tm_mday = d.day();
    t.tm_mon = d.month() - 1;
    t.tm_year = d.year() - 1900;
    return t;
}

// Only hour, minute and second are set; the date fields stay zero.
std::tm TimeOf(const QTime& q) {
    std::tm t{};
    t.tm_hour = q.hour();
    t.tm_min = q.minute();
    t.tm_sec = q.second();
    return t;
}
}  // namespace

// Maps a channel to its check's id in four runs: 1..16 give 1000..1015, 17 and 18 have single ids,
// 19..22 give 1032..1035, and 23 onward start at 1038, so channel 24 gets 1039 and channel 32 gets
// 1047.
int ChannelCheckId(int channel) {
    if (channel <= 16) return 999 + channel;
    if (channel == 17) return 1018;
    if (channel == 18) return 1025;
    if (channel <= 22) return 1032 + channel - 19;
    return 1038 + channel - 23;
}

// Each control id is stored as the widget's object name, so a widget can be looked up by it.
CSearchForm::CSearchForm(CUsbDoc* doc, QWidget* parent) : QWidget(parent), m_pDoc(doc) {
    if (m_pDoc) m_pDoc->AddView(this);
    auto check = [this](int id, const char* text) {
        auto* c = new QCheckBox(U(text), this);
        c->setObjectName(QString::number(id));
        return c;
    };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);

    auto* channels = new QGridLayout;
    channels->setSpacing(0);
    for (int ch = 1; ch <= kChannelChecks; ++ch) {
        m_channels[ch] = check(ChannelCheckId(ch), QString::asprintf("%02d", ch).toUtf8().constData());
        // Eight checks per row: channel 9 lands in row 1, column 0, and channel 32 in row 3,
        // column 7.
        channels->addWidget(m_channels[ch], (ch - 1) / 8, (ch - 1) % 8);
    }
    // Channels of the recorders after the fourth (33 to 128), and any others, as a typed list.
    m_channelList = new QLineEdit(this);
    m_channelList->setObjectName(QString::number(kChannelListId));
    m_channelList->setPlaceholderText(U("например 100-128"));
    // The validator only limits the characters and the length; ranges, bounds and separators are
    // judged later by ParseChannelList.
    m_channelList->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9 ,;-]{0,400}"), m_channelList));
    // The list takes row 4, the row after the last row of checks, with its label spanning two
    // columns.
    channels->addWidget(new QLabel(U("Каналы:"), this), kChannelChecks / 8, 0, 1, 2);
    channels->addWidget(m_channelList, kChannelChecks / 8, 2, 1, 6);
    layout->addLayout(channels);

    auto* crit = new QGridLayout;
    crit->setVerticalSpacing(1);
    m_byDate = check(1016, "Дата");
    m_firstDay = new QDateEdit(this);
    m_lastDay = new QDateEdit(this);
    m_byTime = check(1021, "Время");
    m_firstTime = new QTimeEdit(this);
    m_lastTime = new QTimeEdit(this);
    for (QDateEdit* d : {m_firstDay, m_lastDay}) {
        d->setDisplayFormat("dd.MM.yyyy");
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {m_firstTime, m_lastTime}) t->setDisplayFormat("HH:mm:ss");
    m_firstDay->setObjectName("1017");
    m_lastDay->setObjectName("1020");
    m_firstTime->setObjectName("1022");
    m_lastTime->setObjectName("1023");
    crit->addWidget(m_byDate, 0, 0);
    crit->addWidget(new QLabel(U("от"), this), 0, 1);
    crit->addWidget(m_firstDay, 0, 2);
    crit->addWidget(new QLabel(U("до"), this), 0, 3);
    crit->addWidget(m_lastDay, 0, 4);
    crit->addWidget(m_byTime, 1, 0);
    crit->addWidget(new QLabel(U("от"), this), 1, 1);
    crit->addWidget(m_firstTime, 1, 2);
    crit->addWidget(new QLabel(U("до"), this), 1, 3);
    crit->addWidget(m_lastTime, 1, 4);

    m_byNumber = check(1026, "номер телефона");
    m_number = new QLineEdit(this);
    m_number->setObjectName("1024");
    crit->addWidget(m_byNumber, 2, 0);
    crit->addWidget(m_number, 2, 2, 1, 3);

    m_byType = check(1027, "Тип записи");
    m_type = new QComboBox(this);
    m_type->setObjectName("1028");
    for (const char* item : kCallTypeItemTexts) m_type->addItem(U(item));
    crit->addWidget(m_byType, 0, 5);
    crit->addWidget(m_type, 0, 6, 1, 3);

    m_byLength = check(1031, "Длительность");
    m_length = new QLineEdit(this);
    m_length->setObjectName("1019");
    m_length->setMaxLength(3);
    // Both the maximum length and the validator keep the field to at most three digits.
    m_length->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), m_length));
    m_length->setFixedWidth(40);
    m_atLeast = new QRadioButton(U("более"), this);
    m_atLeast->setObjectName("1036");
    m_atMost = new QRadioButton(U("менее"), this);
    m_atMost->setObjectName("1037");
    // One of the pair is always checked, so lengthAtMost stays false unless the user picks менее.
    m_atLeast->setChecked(true);
    crit->addWidget(m_byLength, 1, 5);
    crit->addWidget(m_length, 1, 6);
    crit->addWidget(m_atLeast, 1, 7);
    crit->addWidget(m_atMost, 1, 8);

    QCheckBox* hidden = check(1029, "Записано оператором");
    hidden->hide();
    auto* search = new QPushButton(U("Поиск"), this);
    search->setObjectName("1030");
    search->setDefault(true);
    crit->addWidget(search, 2, 6, 1, 3);
    // The button and Return in the number field run the same search.
    connect(search, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(m_number, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
    layout->addLayout(crit, 1);
}

CSearchForm::~CSearchForm() {
    if (m_pDoc) m_pDoc->RemoveView(this);
}

// Both spans start on today's date and the current time; the by-date and by-time checks are left
// as they were built.
void CSearchForm::OnInitialUpdate() {
    const QDateTime now = QDateTime::currentDateTime();
    m_firstDay->setDate(now.date());
    m_lastDay->setDate(now.date());
    m_firstTime->setTime(now.time());
    m_lastTime->setTime(now.time());
}

SearchCriteria CSearchForm::Criteria() const {
    SearchCriteria c;
    for (int ch = 1; ch <= kChannelChecks; ++ch) c.channels[ch] = m_channels[ch]->isChecked();
    std::string ignored;  // a list that is no list adds nothing (OnSearch refuses it)
    // Channels of the typed list are added to the ticked ones; a bad list leaves c as it was.
    ParseChannelList(m_channelList->text().toStdString(), c, ignored);
    c.byDate = m_byDate->isChecked();
    c.firstDay = DayOf(m_firstDay->date());
    c.lastDay = DayOf(m_lastDay->date());
    c.byTime = m_byTime->isChecked();
    c.firstTime = TimeOf(m_firstTime->time());
    c.lastTime = TimeOf(m_lastTime->time());
    c.byNumber = m_byNumber->isChecked();
    c.number = m_number->text().toStdString();
    c.byType = m_byType->isChecked();
    c.typeIndex = m_type->currentIndex();
    c.byLength = m_byLength->isChecked();
    c.length = m_length->text().toStdString();
    c.lengthAtMost = m_atMost->isChecked();
    return c;
}

// Channels 1..32 go back into the checks and only channels 33 on into the typed list, so a value
// with channel 5 shows it as a check, not as text.
void CSearchForm::SetCriteria(const SearchCriteria& c) {
    for (int ch = 1; ch <= kChannelChecks; ++ch) m_channels[ch]->setChecked(c.channels[ch]);
    m_channelList->setText(QString::fromStdString(ChannelListText(c, kChannelChecks + 1)));
    m_byDate->setChecked(c.byDate);
    // The inverse of DayOf: tm_year and tm_mon are converted back to a calendar year and month.
    m_firstDay->setDate(QDate(c.firstDay.tm_year + 1900, c.firstDay.tm_mon + 1, c.firstDay.tm_mday));
    m_lastDay->setDate(QDate(c.lastDay.tm_year + 1900, c.lastDay.tm_mon + 1, c.lastDay.tm_mday));
    m_byTime->setChecked(c.byTime);
    m_firstTime->setTime(QTime(c.firstTime.tm_hour, c.firstTime.tm_min, c.firstTime.tm_sec));
    m_lastTime->setTime(QTime(c.lastTime.tm_hour, c.lastTime.tm_min, c.lastTime.tm_sec));
    m_byNumber->setChecked(c.byNumber);
    m_number->setText(QString::fromStdString(c.number));
    m_byType->setChecked(c.byType);
    m_type->setCurrentIndex(c.typeIndex);
    m_byLength->setChecked(c.byLength);
    m_length->setText(QString::fromStdString(c.length));
    (c.lengthAtMost ? m_atMost : m_atLeast)->setChecked(true);
}

// The typed list is parsed into a throwaway value only to detect a bad list, because Criteria()
// ignores parse errors. If either step fails, the error box is shown and neither the global nor
// the document filter changes.
bool CSearchForm::OnSearch() {
    std::string filter, error;
    SearchCriteria listed;
    if (!ParseChannelList(m_channelList->text().toStdString(), listed, error) ||
        !BuildSearchFilter(Criteria(), filter, error)) {
        AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The global filter is set even when no document is attached.
    g_strFilter = filter;
    if (!m_pDoc) return true;
    m_pDoc->m_strFilter = filter;
    // The range comes from the same criteria as the filter, so it can only narrow which rows are
    // read.
    m_pDoc->m_range = PlanSearchRange(Criteria());
    // The wait cursor lasts as long as `wait`, covering the views' reload.
    CWaitCursor wait;
    wait.Begin();
    m_pDoc->UpdateAllViews(this, HINT_NEW_FILTER);
    return true;
}

}  // namespace viewer
