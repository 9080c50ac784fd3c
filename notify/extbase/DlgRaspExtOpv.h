// CDlgRaspExtOpv: "Расписание оповещения", the external base's weekly schedule:
// a start and an end time for each day, Monday to Sunday.
#pragma once
#include <QDialog>
#include <array>

#include "notify/extbase/ExtSchedule.h"

class QTimeEdit;

class CDlgRaspExtOpv : public QDialog {
public:
    explicit CDlgRaspExtOpv(const std::array<extbase::DayWindow, 7>& days, QWidget* parent = nullptr);
    // The times as the operator left them.
    std::array<extbase::DayWindow, 7> Days() const;
    QTimeEdit* From(int day) const { return m_from[day]; }
    QTimeEdit* To(int day) const { return m_to[day]; }

private:
    std::array<QTimeEdit*, 7> m_from{};
    std::array<QTimeEdit*, 7> m_to{};
};
