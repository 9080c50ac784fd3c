// The list-thinning dialog's window.
#include "notify/views/DlgEndOpovSpis.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "grid/Brows.h"

// The members' grid: a double click drops the row's subscriber.
class CEndOpovSpisList : public CBrows {
public:
    explicit CEndOpovSpisList(QWidget* parent) : CBrows(parent) {}
    void OnRecordDblClk(long recno) override {
        // A record number of 0 or less (no row under the click) is ignored, as is a click that
        // comes before the dialog sets onDblClk.
        if (recno > 0 && onDblClk) onDblClk(recno);
    }
    std::function<void(long)> onDblClk;
};

CDlgEndOpovSpis::CDlgEndOpovSpis(const std::string& dataRoot, QWidget* parent)
    : QDialog(parent), m_core(dataRoot) {
    setWindowTitle(QString::fromUtf8("Редактирование списка оповещаемых"));
    resize(760, 420);
    auto* v = new QVBoxLayout(this);
    m_pList = new CEndOpovSpisList(this);
    v->addWidget(m_pList);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    v->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &CDlgEndOpovSpis::OnBnClickedOk);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_pList->onDblClk = [this](long recno) { OnDblClkList(recno); };

    // Load runs before the columns are added, because the columns bind the subscriber table's
    // fields. They are added only when Load leaves the table open; otherwise the grid stays
    // without columns.
    m_core.Load();
    CFoxTblAbonent& a = m_core.Subscribers();
    if (a.IsOpen()) {
        m_pList->AddColumn(&a.m_Fam, "Фамилия", 120, 1);
        m_pList->AddColumn(&a.m_Name, "И", 80, 0);
        m_pList->AddColumn(&a.m_Otch, "О", 80, 0);
        m_pList->AddColumn(&a.m_Number1, "Телефон", 90, 0);
        m_pList->AddColumn(&a.m_Doljn, "Должность", 90, 1);
        m_pList->AddColumn(&a.m_Otdel, "Отдел", 90, 1);
        m_pList->AddColumn(&a.m_No_opvdat, "Не оповещать по", 100, 1);
        m_pList->SetTable(&a);
    }
}

// The grid is a child widget that outlives m_core, which is destroyed right after this body, so it
// must stop referring to the core's table first.
CDlgEndOpovSpis::~CDlgEndOpovSpis() { m_pList->SetTable(nullptr); }

void CDlgEndOpovSpis::OnDblClkList(long recno) {
    m_core.Drop(recno);
    // The table is set again after Drop so that the grid rereads its rows without the dropped
    // subscriber.
    m_pList->SetTable(&m_core.Subscribers());
}

void CDlgEndOpovSpis::OnBnClickedOk() {
    // Only OK calls Save; the Cancel path goes straight to reject.
    m_core.Save();
    accept();
}
