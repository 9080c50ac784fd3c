// The external base's schedule dialog.
#include "notify/extbase/DlgRaspExtOpv.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

CDlgRaspExtOpv::CDlgRaspExtOpv(const std::array<extbase::DayWindow, 7>& days, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Расписание оповещения"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("C")), 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("ПО")), 0, 2);
    // Row d+1 is day d, Monday first, which matches the order of the days array.
    const char* const names[] = {"понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье"};
    for (int d = 0; d < 7; ++d) {
        grid->addWidget(new QLabel(QString::fromUtf8(names[d])), d + 1, 0);
        // Windows are in minutes from midnight, so 510 becomes 08:30 (510/60 = 8, 510%60 = 30).
        m_from[d] = new QTimeEdit(QTime(days[d].from / 60, days[d].from % 60));
        m_to[d] = new QTimeEdit(QTime(days[d].to / 60, days[d].to % 60));
        m_from[d]->setDisplayFormat("HH:mm");
        m_to[d]->setDisplayFormat("HH:mm");
        grid->addWidget(m_from[d], d + 1, 1);
        grid->addWidget(m_to[d], d + 1, 2);
    }
    // The labels, time edits and button box are created without a parent and are re-parented to
    // the dialog when the layout is installed.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

std::array<extbase::DayWindow, 7> CDlgRaspExtOpv::Days() const {
    std::array<extbase::DayWindow, 7> days{};
    for (int d = 0; d < 7; ++d) {
        const QTime a = m_from[d]->time(), b = m_to[d]->time();
        // Converting back, 17:45 gives 17*60+45 = 1065. Seconds are dropped.
        days[d].from = a.hour() * 60 + a.minute();
        days[d].to = b.hour() * 60 + b.minute();
    }
    return days;
}
