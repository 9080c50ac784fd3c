// The channel editor "Редактирование настроек канала" (the logic is
// CLineEditor). Its "Дополнительные настройки" opens the additional settings of
// the type chosen now: CDlgTlfSheet for types 1-7, the sheet "Настройки BSK" for
// type 8. Each dialog writes the `lines` record itself on OK; in view-only mode
// everything opens read-only and OK is disabled.
#pragma once
#include <QDialog>
#include <functional>

#include "shell/channels/LineEditor.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/view/DovrelView.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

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
