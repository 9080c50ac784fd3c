// CDlgStartOpov: "Запуск оповещения", the start dialog of a list (or of a
// one-off list of subscribers). Its state and checks are CStartOpovCore's.
#pragma once
#include <QDialog>

#include "notify/views/StartOpovCore.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgStartOpov : public QDialog {
public:
    // `record`: the list's record in `reg` (0 a one-off start); `form`: the
    // program's texts and controls (StartOpovForm::Console() for Brenvik's).
    CDlgStartOpov(const std::string& dataRoot, CFoxTblOpovesh& reg, long record, QWidget* parent = nullptr,
                  StartOpovForm form = StartOpovForm());
    CStartOpovCore& Core() { return m_core; }

    void OnListen();
    void OnChange();
    void OnNoCalls();
    void OnShowList();
    void OnOK();
    // The window's values into the core, and back.
    void Take();
    void Show();

    QComboBox* Criterion() const { return m_pKrit; }
    QLineEdit* SmsText() const { return m_pSms; }
    QCheckBox* SendSms() const { return m_pSendSms; }
    QCheckBox* SmsOnly() const { return m_pSmsOnly; }  // null where the form has no "Не обзванивать"
    QPushButton* ListButton() const { return m_pShowList; }  // null where the list's name is a plain label
    QLabel* MessageLabel() const { return m_pMessage; }

private:
    CStartOpovCore m_core;
    std::string m_root;
    QLabel *m_pList, *m_pMessage;
    QComboBox* m_pKrit;
    QLineEdit* m_pSms;
    QCheckBox* m_pSendSms;
    QCheckBox* m_pSmsOnly = nullptr;
    QPushButton* m_pShowList = nullptr;
};
