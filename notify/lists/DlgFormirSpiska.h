// CDlgFormirSpiska: the list builder — the list's settings, the subscribers
// not in the list (left) and its members (right) with the buttons that move
// them, the searches under each list, the message file ("...", "Прослушать",
// "Записать") and the hot button. The logic is CListBuilder.
#pragma once
#include <QDialog>

#include "notify/lists/AbonFull.h"
#include "notify/lists/AbonSell.h"
#include "notify/lists/ListBuilder.h"

class QLineEdit;
class QCheckBox;
class QComboBox;
class QScrollBar;
class QPushButton;
class CFormirNotify;
#include <memory>
#include <vector>

class CDlgFormirSpiska : public QDialog {
public:
    // `reg` is positioned on the list being edited (ignored for a new one);
    // `marked`: the subscribers the caller has just left marked, if it knows them.
    CDlgFormirSpiska(const std::string& dataRoot, CFoxTblOpovesh* reg, bool newList, QWidget* parent = nullptr,
                     const std::vector<long>* marked = nullptr);
    ~CDlgFormirSpiska() override;
    CListBuilder& Builder() { return m_builder; }
    CAbonFull& All() { return *m_pAll; }
    CAbonSell& Selected() { return *m_pSel; }

    void OnMoveRight();
    void OnMoveLeft();
    void OnMoveAllRight();
    void OnMoveAllLeft();
    void OnColumnClick(int column);
    void OnFindAll(const std::string& text);
    void OnFindSelected(const std::string& text);
    void OnChooseFile();
    void OnRecord();
    void OnListen();
    void OnHotButton();
    void OnOK();
    void accept() override { OnOK(); }

    QLineEdit* NameEdit() const { return m_pName; }
    QLineEdit* FileEdit() const { return m_pFile; }

    LRESULT OnListMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void ToControls();
    void FromControls();
    void RefreshLists();

    std::string m_root;
    CListBuilder m_builder;
    CAbonFull* m_pAll;
    CAbonSell* m_pSel;
    QLineEdit *m_pName, *m_pComment, *m_pLastEdit, *m_pFile, *m_pSms, *m_pFindAll, *m_pFindSel;
    QComboBox* m_pKrit;
    QCheckBox *m_pSmsSend, *m_pVipFirst;
    QPushButton* m_pChoose;
    std::unique_ptr<CFormirNotify> m_pNotify;
};
