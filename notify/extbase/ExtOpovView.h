// CExtOpovView: the external-base view, view 6 of Dovrel's frame. A grid over
// the base that CExtOpovCore runs (the empty "zero.dbf" while none is handed
// over), ticked once a second while the frame shows it, with the operator's
// context menu. The logic is CExtOpovCore's; the status colours and the way
// the menu is built are the job grid's (CJobTableGrid, BuildGridMenu); this
// view only shows it.
#pragma once
#include <functional>
#include <string>

#include "grid/Brows.h"
#include "notify/extbase/ExtOpovCore.h"
#include "notify/views/JobTableGrid.h"
#include "platform/qt/ViewCaption.h"

class CCommandRouter;
class QMenu;

class CExtOpovView : public CBrows, public IViewCaption {
public:
    enum : UINT {
        ID_EXT_STOP = 32859,
        ID_EXT_STATE = 32860,
        ID_EXT_SET_BUS = 32861,
        ID_EXT_SET_START = 32862,
        ID_EXT_RESET_START = 32863,
        ID_EXT_RESET_BUS = 32864,
        ID_EXT_IMPORT = 32885,
        ID_EXT_REPORT = 32887,
        ID_EXT_RENOTIFY = 32889,
        ID_EXT_SCHEDULE = 32891,
        ID_EXT_DOS_CODE = 32895,
    };
    static constexpr UINT kTimer = 1;
    static constexpr COLORREF kCalling = CJobTableGrid::kCalling;
    static constexpr COLORREF kDone = CJobTableGrid::kNotified;

    explicit CExtOpovView(QWidget* parent = nullptr, INotifyLines* lines = nullptr, SwitchCommandFn switchCommand = {});
    ~CExtOpovView() override;

    void OnInitialUpdate() override;
    void OnTimer(UINT id) override;
    void OnRecordRButton(int x, int y) override;
    std::string GetCalcText(int column) override;
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override;

    // The grid's status text of `opv_st`.
    static std::string StatusText(int status);

    void OnShowState();
    void OnImportText();
    void OnMakeReportFile();
    void OnRenotify();
    void OnEditSchedule();
    void OnDosCode();

    CExtOpovCore& Core() { return m_core; }
    CCommandRouter& Commands() { return *m_pCommands; }
    QMenu* BuildContextMenu();
    const std::string& DocumentTitle() const { return m_strDocTitle; }
    std::string ViewCaption() const override { return m_strDocTitle.empty() ? kCaption : m_strDocTitle; }
    static constexpr const char* kCaption = "Работа с оповещением";

    // Tests answer these instead of the operator.
    std::function<std::string()> m_chooseFile;                 // the import file ("" cancels)
    std::function<void(const std::string& file)> m_openText;  // the report to open

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void SetDocTitle(const std::string& title);
    void ShowBase();

    CExtOpovCore m_core;
    CCommandRouter* m_pCommands;
    bool m_bFirstUpdate = true;
    bool m_bFirstTick = false;
    std::string m_strDocTitle;
};
