// CPalomir: the register grid of the viewer, a grid view over `speak` through
// the document's filter: protection mark, channel, channel name, start, length,
// number, call type, site and (when the register has it) comment, each sortable
// by its tag; the cursor row in dark grey on light grey, the protection mark in
// red. It carries the commands on recordings: play, play all, show and edit the
// comment, protect and unprotect, delete, and (through hooks of the application)
// the report and the export of the marked records.
//
// Every command works on the marked records in the order they were marked, or
// on the cursor record; commands that need a record do nothing while the page
// is empty. Files are deleted only when the row names a safe file inside "zvuk".
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "grid/Brows.h"
#include "shell/tables/FoxTblSpeak.h"
#include "viewer/UsbDoc.h"

class QMenu;

namespace viewer {

// Commands of the grid's popup menu.
constexpr UINT ID_PLAY = 32780;
constexpr UINT ID_PLAY_ALL = 32798;
constexpr UINT ID_SHOW_COMMENT = 32796;
constexpr UINT ID_EDIT_COMMENT = 32795;
constexpr UINT ID_ALLOW_AUTODELETE = 32776;
constexpr UINT ID_FORBID_AUTODELETE = 32777;
constexpr UINT ID_REPORT = 32792;
constexpr UINT ID_EXPORT_SELECTED = 32793;
constexpr UINT ID_DELETE = 32778;

struct MenuItem {
    UINT id = 0;  // 0: a separator
    const char* text = "";
};
// Popup menu 130, in order.
const std::vector<MenuItem>& PalomirMenu();

class CPalomir : public CBrows, public IUsbView {
    Q_OBJECT
public:
    explicit CPalomir(CUsbDoc* doc, QWidget* parent = nullptr);
    ~CPalomir() override;

    void OnInitialUpdate() override;
    void OnUpdate(IUsbView* sender, int hint) override;

    // Hooks of the grid.
    void OnRecordRButton(int x, int y) override;
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override;
    void OnRecordDblClk(long recno) override;
    std::string GetCalcText(int column) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt = 1, UINT nFlags = 0) override;

    // Commands.
    void OnPlay();
    void OnPlayAll();
    void OnShowComment();
    void OnEditComment();
    void OnAllowAutoDelete() { SetProtection(false); }
    void OnForbidAutoDelete() { SetProtection(true); }
    void OnDelete();
    void OnExportSelected();
    void OnReport();
    bool IsCommandEnabled(UINT id);
    bool RunCommand(UINT id);

    bool RecordsShown() const { return GetPageRowCount() > 0; }
    bool HasComment() const { return m_bHasComment; }
    CFoxTblSpeak& Speak() { return m_speak; }
    CUsbDoc* Doc() const { return m_pDoc; }

    // The comment editor: given the comment, gives the new one; false when
    // cancelled. The default runs CDlgComment.
    std::function<bool(std::string&)> m_editComment;
    // The report and the export of the marked records (the application's).
    std::function<void()> m_onReport;
    std::function<void(const std::vector<long>&)> m_onExportSelected;

    // The popup menu as it would open now (items enabled as the commands are).
    QMenu* BuildMenu(QWidget* parent);

private:
    void PlayCursorRecord();
    // Stores the path of the current record's recording and sends HINT_PLAY_FILE;
    // false when the row names an unsafe file.
    bool PlayCurrentRecord();
    void SetProtection(bool on);
    bool DeleteCurrentRecord();
    bool PositionOnCursor();
    // The new filter: the order a search's range asks for (limited to that
    // range), else the order the grid had; positioned on its first record.
    CFoxLocate* ApplyFilter();
    bool NumbersBeginWithABlank();

    CUsbDoc* m_pDoc;
    CFoxTblSpeak m_speak{"speak", UM_DELE | UM_RDWR, kSpeakStruViewer};
    bool m_bHasComment = false;
    CFoxLocate* m_pRangeOrder = nullptr;  // the tag a search's range put the grid on
};

}  // namespace viewer
