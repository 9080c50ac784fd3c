// CDlgAbonEdit: "Карточка абонента" — the subscriber card over CAbonCard. The
// caller sets the record number (0 = a new subscriber) and runs it modally;
// IDOK means the record was written.
#pragma once
#include <QDialog>

#include "notify/directory/AbonCard.h"

class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QDateEdit;
class QComboBox;

class CDlgAbonEdit : public QDialog {
public:
    explicit CDlgAbonEdit(long recno, QWidget* parent = nullptr);
    CAbonCard& Card() { return m_card; }
    // The controls into the card, the card's save; stays open with the message on a failure.
    void OnOK();
    // The card into the controls (done by the constructor).
    void OnInitDialog();
    QLineEdit* Field(int id) const;
    QCheckBox* VipCheck() const { return m_pVip; }
    QDateEdit* DatePicker() const { return m_pDate; }
    QCheckBox* DateCheck() const { return m_pDateCheck; }

    void accept() override { OnOK(); }

private:
    CAbonCard m_card;
    long m_nRecNo;
    std::vector<std::pair<int, QLineEdit*>> m_edits;
    QPlainTextEdit* m_pAdres;
    QCheckBox* m_pVip;
    QCheckBox* m_pDateCheck;
    QDateEdit* m_pDate;
    QComboBox* m_pPrior;
    bool m_bLoading = false;
};
