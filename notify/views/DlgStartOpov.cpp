// The start dialog's window.
#include "notify/views/DlgStartOpov.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "notify/tables/FoxTblReport.h"
#include "notify/views/DlgEndOpovSpis.h"
#include "notify/voice/DlgPleer.h"
#include "notify/voice/PleerCore.h"
#include "platform/MessageService.h"
#include "platform/qt/DialogRunner.h"

namespace {
// UTF-8 std::string to QString, for the core's and the form's texts.
QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
}  // namespace

CDlgStartOpov::CDlgStartOpov(const std::string& dataRoot, CFoxTblOpovesh& reg, long record, QWidget* parent,
                             StartOpovForm form)
    : QDialog(parent), m_core(dataRoot, std::move(form)), m_root(dataRoot) {
    const StartOpovForm& f = m_core.Form();
    setWindowTitle(Q(f.title));
    auto* g = new QGridLayout(this);
    QWidget* listLabel;
    // When the form offers a list button, the same widget serves as the list's label and opens the
    // one-off list dialog. Otherwise m_pShowList stays null, and the code that uses it checks for
    // that.
    if (f.listButton)
        listLabel = m_pShowList = new QPushButton(Q(f.listLabel), this);
    else
        listLabel = new QLabel(Q(f.listLabel), this);
    m_pList = new QLabel(this);
    m_pMessage = new QLabel(this);
    auto* listen = new QPushButton(QString::fromUtf8("Прослушать"), this);
    auto* change = new QPushButton(QString::fromUtf8("Изменить"), this);
    m_pKrit = new QComboBox(this);
    // The loop stops at three whatever f.criteria says, so f.criteria = 5 still gives three items,
    // and 0 leaves the combo empty.
    for (int i = 0; i < f.criteria && i < 3; ++i) m_pKrit->addItem(QString::fromUtf8(kOpovCriterionTexts[i]));
    m_pSms = new QLineEdit(this);
    m_pSms->setMaxLength(70);
    m_pSendSms = new QCheckBox(QString::fromUtf8("Отправлять SMS"), this);
    if (f.offerSmsOnly) m_pSmsOnly = new QCheckBox(QString::fromUtf8("Не обзванивать"), this);
    auto* ok = new QPushButton(Q(f.okText), this);
    ok->setDefault(true);  // Enter starts the job
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    g->addWidget(listLabel, 0, 0);
    g->addWidget(m_pList, 0, 1, 1, 2);
    g->addWidget(m_pMessage, 1, 0);
    g->addWidget(listen, 1, 1);
    g->addWidget(change, 1, 2);
    g->addWidget(new QLabel(QString::fromUtf8("Критерий оповещения"), this), 2, 0);
    g->addWidget(m_pKrit, 2, 1, 1, 2);
    g->addWidget(m_pSms, 3, 0, 1, 3);
    g->addWidget(m_pSendSms, 4, 0);
    if (m_pSmsOnly) g->addWidget(m_pSmsOnly, 4, 1);
    g->addWidget(ok, 5, 1);
    g->addWidget(cancel, 5, 2);
    if (m_pShowList) connect(m_pShowList, &QPushButton::clicked, this, &CDlgStartOpov::OnShowList);
    connect(listen, &QPushButton::clicked, this, &CDlgStartOpov::OnListen);
    connect(change, &QPushButton::clicked, this, &CDlgStartOpov::OnChange);
    if (m_pSmsOnly) connect(m_pSmsOnly, &QCheckBox::clicked, this, &CDlgStartOpov::OnNoCalls);
    connect(ok, &QPushButton::clicked, this, &CDlgStartOpov::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The core is loaded after the widgets exist, so that Show can copy its values into them.
    m_core.Load(reg, record);
    Show();
}

// Only the criterion, the SMS text and the send-SMS box are read; the SMS-only box is read
// directly in OnNoCalls.
void CDlgStartOpov::Take() {
    m_core.m_nKrit = m_pKrit->currentIndex();
    m_core.m_strSmsText = m_pSms->text().toStdString();
    m_core.m_bSendSms = m_pSendSms->isChecked();
}

void CDlgStartOpov::Show() {
    m_pList->setText(Q(m_core.m_strList));
    m_pMessage->setText(Q(m_core.m_strMessage));
    // An index outside the combo, e.g. 3 with three items, or -1, selects the first criterion
    // instead.
    m_pKrit->setCurrentIndex(m_core.m_nKrit >= 0 && m_core.m_nKrit < m_pKrit->count() ? m_core.m_nKrit : 0);
    m_pSms->setText(Q(m_core.m_strSmsText));
    m_pSendSms->setChecked(m_core.m_bSendSms);
    m_pSendSms->setEnabled(m_core.m_bSendSmsEnabled);
    if (m_pSmsOnly) m_pSmsOnly->setChecked(m_core.m_bSmsOnly);
}

void CDlgStartOpov::OnListen() {
    const std::string file = m_core.ListenPath();
    if (file.empty()) return;
    // The file goes into the global g_strPleerFile before the player dialog is made.
    g_strPleerFile = file;
    CDlgPleer dlg(this);
    dlg.Core().UseProgramThreads();
    dlg.Core().m_strRoot = m_root;
    dlg.Core().m_bRecordMode = false;
    RunModal(dlg);
}

void CDlgStartOpov::OnChange() {
    // Take first, so that Show after the player puts back the operator's current edits and not the
    // core's older values.
    Take();
    // The message file's name up to its first dot, e.g. "msg01.wav" gives "msg01". With no dot,
    // find returns npos and the whole name is kept.
    const std::string name = m_core.m_strMessage.substr(0, m_core.m_strMessage.find('.'));
    g_strPleerFile = "sound.wav";
    CDlgPleer dlg(this);
    dlg.Core().UseProgramThreads();
    dlg.Core().m_strRoot = m_root;
    dlg.Core().m_bRecordMode = true;
    dlg.Core().m_bSaveInPlace = true;
    dlg.Core().m_strSaveName = name;
    // On OK the message becomes g_strPleerFile with ".wav" appended; on cancel the old message
    // file stays.
    if (RunModal(dlg) == IDOK) m_core.m_strMessage = g_strPleerFile + ".wav";
    Show();
}

void CDlgStartOpov::OnNoCalls() {
    if (!m_pSmsOnly) return;
    Take();
    // The core is handed the operator's current values and the new box state, and Show then
    // redraws the whole window from it.
    m_core.OnNoCalls(m_pSmsOnly->isChecked());
    Show();
}

void CDlgStartOpov::OnShowList() {
    if (!m_pShowList) return;
    CDlgEndOpovSpis dlg(m_root, this);
    RunModal(dlg);
}

void CDlgStartOpov::OnOK() {
    Take();
    // The dialog stays open when the core's checks refuse the start.
    if (m_core.OnOK()) accept();
}
