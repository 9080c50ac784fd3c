// CAbonView: the subscriber directory, view 3 of Dovrel's frame: a grid over
// `abonent` in `Fam` order with marking, whose context menu searches, edits,
// adds, deletes and exports subscribers. Its commands are the administrator's
// (the frame greys the view for a plain user; the commands check again, as the
// level may change while the view is shown). The logic of the table is in
// CAbonDirectory and CAbonCard.
#pragma once
#include <functional>

#include "grid/Brows.h"
#include "notify/directory/AbonDirectory.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblObrspis.h"
#include "platform/qt/ViewCaption.h"

class CCommandRouter;
class QMenu;

class CAbonView : public CBrows, public IViewCaption {
public:
    enum : UINT {
        ID_ABON_EDIT = 32812,
        ID_ABON_ADD = 32813,
        ID_ABON_DELETE = 32814,
        ID_SEARCH_BY_NAME = 32871,
        ID_SEARCH_BY_NUMBER = 32872,
        ID_NOTIFY_SELECTED = 32893,
        ID_ABON_EXPORT = 32906,
    };
    static const char* const kTitleByName;  // "Работа с абонентами (по фамилии)"
    static const char* const kTitle;        // "Работа с абонентами "

    explicit CAbonView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnTimer(UINT id) override;

    std::string GetCalcText(int column) override;
    void OnRecordRButton(int x, int y) override;
    void OnRecordDblClk(long recno) override;

    void OnSearchByName();
    void OnSearchByNumber();
    void OnEdit();
    void OnAdd();
    void OnDelete();
    void OnExportText();
    // "Оповестить выбраных": a one-off job of the marked subscribers (or the cursor's one).
    void OnNotifySelected();
    bool OnUpdateEdit() const;
    // Shows the run view; by default the frame's command 32802 is posted.
    std::function<void()> m_showRunView;

    CCommandRouter& Commands() { return *m_pCommands; }
    QMenu* BuildContextMenu();
    CFoxTblAbonent& Table() { return m_tbl; }
    std::string DocumentTitle() const { return m_strTitle; }
    std::string ViewCaption() const override { return m_strTitle.empty() ? kTitle : m_strTitle; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void EditRecord(long recno);
    void Search(const char* key, bool byNumber);
    void SetTitle(const std::string& title);

    CFoxTblAbonent m_tbl;
    CAbonDirectory m_dir{m_tbl};
    CCommandRouter* m_pCommands;
    std::string m_strTitle;
};
