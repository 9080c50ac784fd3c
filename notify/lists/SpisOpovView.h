// CSpisOpovView: the list catalogue, view 4 of Dovrel's frame: a grid over the
// register `opovesh` in record order whose context menu edits, adds, clones,
// deletes and exports lists. Its commands are the administrator's, checked
// again at use. The register and list-file work is CSpisOpovCatalog.
#pragma once
#include "grid/Brows.h"
#include "notify/lists/SpisOpovCatalog.h"
#include "platform/qt/ViewCaption.h"

class CCommandRouter;
class QMenu;

class CSpisOpovView : public CBrows, public IViewCaption {
public:
    enum : UINT {
        ID_LIST_EDIT = 32815,
        ID_LIST_ADD = 32816,
        ID_LIST_DELETE = 32817,
        ID_LIST_CLONE = 32819,
        ID_LIST_START = 32823,
        ID_LIST_EXPORT = 32908,
    };
    static const char* const kTitle;  // "Списки оповещения "

    explicit CSpisOpovView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnTimer(UINT id) override;
    void OnRecordRButton(int x, int y) override;
    void OnRecordDblClk(long recno) override;

    void OnEditList() { EditList(false, true); }
    void OnAddList() { EditList(true, false); }
    void OnCloneList() { EditList(true, true); }
    void OnDeleteList();
    void OnExportText();
    void EditList(bool newList, bool load);
    bool HasCursorRow() const;

    CCommandRouter& Commands() { return *m_pCommands; }
    QMenu* BuildContextMenu();
    CSpisOpovCatalog& Catalog() { return m_cat; }
    std::string DocumentTitle() const { return m_strTitle; }
    std::string ViewCaption() const override { return kTitle; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void ShowRegister();
    CSpisOpovCatalog m_cat;
    CCommandRouter* m_pCommands;
    std::string m_strTitle;
};
