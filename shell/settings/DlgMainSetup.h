// The settings sheet "Настройки" and its four pages (the values and rules are
// in MainSetup.h). A page stores on OK only when it has been shown; a page
// that refuses a value keeps the sheet open. CDlgMainSetup::Hooks() binds the
// pages' immediate changes to Dovrel's application object.
#pragma once
#include <QDialog>
#include <vector>

#include "shell/settings/SetupAuto.h"

class CDlgSetup;
class CDlgPackSpeak;
class CDlgSetupOpovAll;
class CDlgSetupAutoOpov;

class QPushButton;
class QTabWidget;

class CDlgMainSetup : public QDialog {
    Q_OBJECT
public:
    // `onlyAuto`: the sheet "Настройки BSK" of a type-8 channel (the automatic page only).
    explicit CDlgMainSetup(MainSetupHooks hooks, bool onlyAuto = false, QWidget* parent = nullptr);

    // The hooks bound to the running program.
    static MainSetupHooks Hooks();
    // The lists of `opovesh` in natural order (empty when it does not open).
    static std::vector<CSetupAuto::ListEntry> ReadLists();
    // "Настройки": refused for a plain user; otherwise the sheet runs modally.
    static void OnSettings(QWidget* parent);

    QTabWidget* Tabs() const { return m_tabs; }
    // View-only mode: the pages can be looked at, not changed; OK is disabled.
    void SetReadOnly();
    QPushButton* OkButton() const { return m_ok; }
    // Shows page `index` (loading it on its first showing).
    void ShowPage(int index);
    bool PageShown(int index) const { return m_shown[static_cast<size_t>(index)]; }
    // OK: every shown page stores; false (sheet stays open) when a page refused.
    bool StoreShownPages();
    void accept() override;

    CDlgSetup* m_general = nullptr;
    CDlgPackSpeak* m_cleaning = nullptr;
    CDlgSetupOpovAll* m_notify = nullptr;
    CDlgSetupAutoOpov* m_auto = nullptr;

private:
    MainSetupHooks m_hooks;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_bReadOnly = false;
    std::vector<QWidget*> m_pages;
    std::vector<bool> m_shown;
};
