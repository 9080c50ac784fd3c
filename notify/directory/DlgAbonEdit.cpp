// The subscriber card's window.
#include "notify/directory/DlgAbonEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include "platform/Clock.h"
#include "platform/MessageService.h"

namespace {
// Q and S convert between std::string and QString as UTF-8 in both directions.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

CDlgAbonEdit::CDlgAbonEdit(long recno, QWidget* parent) : QDialog(parent), m_nRecNo(recno) {
    auto* form = new QFormLayout(this);
    struct E { int id; const char* label; int limit; };
    // Each entry gives the id that Field looks up, a label and a maximum length. A limit of 0
    // makes the field read-only, as for the subscriber id and the unlabelled last-update field.
    const E edits[] = {{1051, "Фамилия", 30}, {1033, "Имя", 30},           {1034, "Отчество", 30},
                       {1035, "Отдел", 20},   {1052, "Должность", 45},     {1053, "Номер основной", 15},
                       {1038, "Номер дополнительный", 15}, {1054, "Номер SMS", 11}, {1055, "Код ответа", 3},
                       {1056, "Идент абонента", 0},        {1057, "", 0}};
    for (const E& e : edits) {
        auto* edit = new QLineEdit(this);
        if (e.limit) edit->setMaxLength(e.limit);
        if (!e.limit) edit->setReadOnly(true);
        form->addRow(QString::fromUtf8(e.label), edit);
        // The controls are kept in creation order with their ids. Field searches this list
        // linearly and returns null for an unknown id.
        m_edits.emplace_back(e.id, edit);
    }
    QLineEdit* number1 = Field(1053);
    // Typing in the main number upper-cases it in place, and the cursor is put back because
    // setText moves it to the end. textEdited fires only on user edits, so setText here and in
    // OnInitDialog does not re-enter.
    connect(number1, &QLineEdit::textEdited, this, [number1](const QString& t) {
        const int pos = number1->cursorPosition();
        number1->setText(t.toUpper());
        number1->setCursorPosition(pos);
    });
    // The SMS number accepts digits only, or nothing.
    Field(1054)->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    m_pAdres = new QPlainTextEdit(this);
    // Several lines, Enter starts a new one; Tab goes on to the next control as everywhere on the card.
    m_pAdres->setTabChangesFocus(true);
    form->addRow(QString::fromUtf8("Адрес"), m_pAdres);
    m_pVip = new QCheckBox("VIP", this);
    form->addRow(QString(), m_pVip);
    m_pDateCheck = new QCheckBox(QString::fromUtf8("не оповещать по"), this);
    m_pDate = new QDateEdit(QDate::currentDate(), this);
    m_pDate->setDisplayFormat("dd.MM.yyyy");
    form->addRow(m_pDateCheck, m_pDate);
    m_pPrior = new QComboBox(this);
    for (int i = 0; i <= 9; ++i) m_pPrior->addItem(QString::number(i));
    // The priority combo offers 0 to 9 and is hidden, so its index passes from Load to Save
    // without the operator touching it.
    m_pPrior->hide();
    // m_bLoading keeps the card's own filling of the date and its check from counting as an
    // operator change.
    auto dateChanged = [this] {
        if (!m_bLoading) m_card.m_bDateChanged = true;
    };
    connect(m_pDate, &QDateEdit::dateChanged, this, dateChanged);
    connect(m_pDateCheck, &QCheckBox::toggled, this, dateChanged);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAbonEdit::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Loading is the last step, after every control it fills exists.
    OnInitDialog();
}

QLineEdit* CDlgAbonEdit::Field(int id) const {
    for (auto& [i, e] : m_edits)
        if (i == id) return e;
    return nullptr;
}

void CDlgAbonEdit::OnInitDialog() {
    m_bLoading = true;
    m_card.Load(m_nRecNo);
    setWindowTitle(Q(m_card.Caption()));
    Field(1051)->setText(Q(m_card.m_strFam));
    Field(1033)->setText(Q(m_card.m_strName));
    Field(1034)->setText(Q(m_card.m_strOtch));
    Field(1035)->setText(Q(m_card.m_strOtdel));
    Field(1052)->setText(Q(m_card.m_strDoljn));
    Field(1053)->setText(Q(m_card.m_strNumber1));
    Field(1038)->setText(Q(m_card.m_strNumber2));
    Field(1054)->setText(Q(m_card.m_strSmsNum));
    Field(1055)->setText(Q(m_card.m_strKodOtv));
    Field(1056)->setText(Q(m_card.m_strUniccod));
    Field(1057)->setText(Q(m_card.m_strLastUpdate));
    m_pAdres->setPlainText(Q(m_card.m_strAdres));
    m_pVip->setChecked(m_card.m_bVip);
    m_pPrior->setCurrentIndex(m_card.m_nPrior);
    m_pDateCheck->setChecked(m_card.m_bDateChecked);
    // The date is set only when checked; otherwise the picker keeps today's date.
    // fromSecsSinceEpoch reads the value as local time, as the card stores it.
    if (m_card.m_bDateChecked) m_pDate->setDate(QDateTime::fromSecsSinceEpoch(m_card.m_tmNoOpv).date());
    m_bLoading = false;
}

void CDlgAbonEdit::OnOK() {
    m_card.m_strFam = S(Field(1051)->text());
    m_card.m_strName = S(Field(1033)->text());
    m_card.m_strOtch = S(Field(1034)->text());
    m_card.m_strOtdel = S(Field(1035)->text());
    m_card.m_strDoljn = S(Field(1052)->text());
    m_card.m_strNumber1 = S(Field(1053)->text());
    m_card.m_strNumber2 = S(Field(1038)->text());
    m_card.m_strSmsNum = S(Field(1054)->text());
    m_card.m_strKodOtv = S(Field(1055)->text());
    // The address is cut to 160 characters before it reaches the card.
    m_card.m_strAdres = S(m_pAdres->toPlainText().left(160));
    m_card.m_bVip = m_pVip->isChecked();
    m_card.m_nPrior = m_pPrior->currentIndex();
    m_card.m_bDateChecked = m_pDateCheck->isChecked();
    // The picked day is taken at local midnight and passed whether or not the check is on.
    m_card.m_tmNoOpv = QDateTime(m_pDate->date(), QTime(0, 0)).toSecsSinceEpoch();
    const std::string error = m_card.Save();
    if (!error.empty()) {
        AfxMessageBox(error, MB_OK);
        // Only the empty-number error, recognised by its text, moves the focus to the main number.
        if (error == CAbonCard::kEmptyNumber) Field(1053)->setFocus();
        return;
    }
    // done is called directly because accept() is overridden to call OnOK, and calling it here
    // would recurse.
    done(QDialog::Accepted);
}
