/*
 * Edits the general fields of one channel record through a CLineEditor. The constructor opens the
 * record into m_logic and copies its fields into the widgets; TakeValues copies them back and must
 * run before OnMoreSettings or accept reads m_logic. m_table is shared with the
 * additional-settings sheets, which write the same record on their own OK, independently of this
 * dialog's OK. accept stays open with a message when Store refuses.
 */
#include "shell/channels/DlgLineEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/MessageService.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/DialogRunner.h"
#include "shell/channels/ChannelSettings.h"
#include "shell/channels/DlgTlfSheet.h"
#include "shell/settings/DlgMainSetup.h"
#include "shell/settings/DlgSetupAutoOpov.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

CDlgLineEdit::CDlgLineEdit(int line, bool readOnly, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Редактирование настроек канала");
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(99);
    form->addRow("Название", m_name);
    m_type = new QComboBox(this);
    for (const auto& t : CLineEditor::TypeItems(line)) m_type->addItem(Q(t));
    form->addRow("Тип", m_type);
    m_hranday = new QLineEdit(this);
    m_hranday->setMaxLength(3);
    // Up to three digits, and Store still passes the text through DigitsOf.
    m_hranday->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_hranday));
    form->addRow("Срок хранения, суток", m_hranday);
    m_mintime = new QLineEdit(this);
    m_mintime->setMaxLength(3);
    m_mintime->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_mintime));
    form->addRow("Минимальная длительность записи, сек.", m_mintime);
    m_autoDelete = new QCheckBox("Удалять автоматически по истечении срока хранения", this);
    form->addRow(m_autoDelete);
    m_more = new QPushButton("Дополнительные \n     настройки", this);
    form->addRow(m_more);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    m_ok = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_more, &QPushButton::clicked, this, [this] { OnMoreSettings(); });
    // m_logic follows the combo at once, so the button tracks MoreSettingsEnabled: index 0
    // ("Отключен") or no selection disables it.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_logic.m_nTypeIndex = i;
        m_more->setEnabled(m_logic.MoreSettingsEnabled());
    });

    // The default modal runner; a caller may replace it before OnMoreSettings runs.
    m_runMore = [](QDialog& d) { return RunModal(d); };
    // Open resets m_bReadOnly from g_ViewOnly, so the caller's flag has to be OR-ed in afterwards.
    const bool opened = m_logic.Open(m_table, line);
    m_logic.m_bReadOnly = m_logic.m_bReadOnly || readOnly;
    if (!opened) {
        m_ok->setEnabled(false);
        m_more->setEnabled(false);
        if (line == 0) AfxMessageBox(CChannelSettings::kNoRecord);
        return;
    }
    {
        // This keeps the change handler from running while the stored index is shown; the button's
        // state is set explicitly below. An index of -1 shows no selection.
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(m_logic.m_nTypeIndex);
    }
    m_name->setText(Q(m_logic.m_strName));
    m_hranday->setText(Q(m_logic.m_strHranday));
    m_mintime->setText(Q(m_logic.m_strMintime));
    m_autoDelete->setChecked(m_logic.m_bAutoDelete);
    m_more->setEnabled(m_logic.MoreSettingsEnabled());
    if (m_logic.m_bReadOnly) {
        for (QLineEdit* e : {m_name, m_hranday, m_mintime}) e->setReadOnly(true);
        m_type->setEnabled(false);
        m_autoDelete->setEnabled(false);
        m_ok->setEnabled(false);
    }
}

void CDlgLineEdit::TakeValues() {
    m_logic.m_strName = S(m_name->text());
    m_logic.m_nTypeIndex = m_type->currentIndex();
    m_logic.m_strHranday = S(m_hranday->text());
    m_logic.m_strMintime = S(m_mintime->text());
    m_logic.m_bAutoDelete = m_autoDelete->isChecked();
}

int CDlgLineEdit::OnMoreSettings() {
    // Reading the widgets first makes ChosenType follow the combo rather than the stored type. For
    // example, with stored type 1 and the combo now on 4, the sheet opens for type 4, while type 0
    // returns IDCANCEL without any dialog.
    TakeValues();
    const int type = m_logic.ChosenType();
    if (type == 0) return IDCANCEL;
    if (type == 8) {
        CDlgMainSetup sheet(CDlgMainSetup::Hooks(), true, this);
        if (m_logic.m_bReadOnly) sheet.SetReadOnly();
        return m_runMore(sheet);
    }
    CDlgTlfSheet sheet(m_table, m_logic.m_nLine, type, m_logic.m_bReadOnly, this);
    return m_runMore(sheet);
}

void CDlgLineEdit::accept() {
    TakeValues();
    // Store refuses in view-only mode or when the record cannot be edited or written; the dialog
    // then stays open.
    if (!m_logic.Store(m_table)) {
        AfxMessageBox(m_logic.m_bReadOnly ? "Доступно только для просмотра!" : "Запись канала не может быть записана",
                      MB_OK | MB_ICONERROR);
        return;
    }
    QDialog::accept();
}

int CDlgLineEdit::Run(const CDovrelView::LineEditRequest& request) {
    CDlgLineEdit dlg(request.line, request.readOnly);
    return RunModal(dlg);
}
