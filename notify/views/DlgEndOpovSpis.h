// CDlgEndOpovSpis: "Редактирование списка оповещаемых": the members of the
// start's one-off list; a double click drops one, OK writes the list back.
#pragma once
#include <QDialog>

#include "notify/views/StartOpovCore.h"

class CEndOpovSpisList;

class CDlgEndOpovSpis : public QDialog {
public:
    explicit CDlgEndOpovSpis(const std::string& dataRoot, QWidget* parent = nullptr);
    ~CDlgEndOpovSpis() override;
    CEndOpovSpisCore& Core() { return m_core; }
    void OnDblClkList(long recno);
    void OnBnClickedOk();

private:
    CEndOpovSpisCore m_core;
    CEndOpovSpisList* m_pList;
};
