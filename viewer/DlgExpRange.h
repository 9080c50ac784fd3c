// CDlgExpRange: the export's parameter dialog ("ЭКСПОРТИРОВАНИЕ"): delete the
// sources afterwards, several volumes, the first and the last day, the target
// folder and the maximum size in megabytes. OK prepares the target as an
// archive (a new one, or an existing one the user agrees to add to). The
// export commands (a date range from the main menu, the marked records from
// the grid) run it, test the free space and run the export under its progress
// dialog.
#pragma once
#include <QDialog>
#include <ctime>
#include <string>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace viewer {

class CThreadMakeExport;

class CDlgExpRange : public QDialog {
    Q_OBJECT
public:
    explicit CDlgExpRange(QWidget* parent = nullptr);

    // ---- the plain parts ----
    // The days of the first and the last record of a register by start time
    // (the `Timestart` order); false when it has none.
    static bool RegisterRange(const std::string& dataRoot, std::time_t& first, std::time_t& last);
    // Makes the target an archive: a new one gets "dbfs" (register and
    // `finger`) and "zvuk"; an existing one is added to when the user agrees.
    // The data root (g_strDataRoot) itself or a folder inside it is refused.
    // False: the dialog stays open (the reason was shown).
    // The target is checked as the export checks it ("arch/" is the folder "arch").
    static bool PrepareTarget(const std::string& target);

    // The two ways in; `parent` is the window the dialogs belong to.
    static void RunRangeExport(QWidget* parent);
    static void RunMarkedExport(QWidget* parent, const std::vector<long>& marked);

    // ---- the dialog ----
    bool m_bRestricted = false;  // set before the dialog is shown
    std::string m_strTarget;
    std::string m_strSize;
    std::time_t m_tFirst = 0, m_tLast = 0;
    bool m_bDelete = false;
    bool m_bMulti = false;

    void OnInitDialog();
    void OnBrowse();
    void OnOK();

    QLineEdit* TargetEdit() const { return m_target; }
    QLineEdit* SizeEdit() const { return m_size; }
    QCheckBox* DeleteCheck() const { return m_delete; }
    QCheckBox* MultiCheck() const { return m_multi; }
    QDateEdit* FirstDay() const { return m_first; }
    QDateEdit* LastDay() const { return m_last; }

private:
    static void Run(QWidget* parent, const std::vector<long>* marked);

    QCheckBox* m_delete;
    QCheckBox* m_multi;
    QDateEdit* m_first;
    QDateEdit* m_last;
    QLineEdit* m_target;
    QLineEdit* m_size;
};

// The settings of the export ("Регистратор").
extern const char* const kArchSection;

}  // namespace viewer
