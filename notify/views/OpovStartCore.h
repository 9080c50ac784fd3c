// COpovStartCore: the start form without its window. The 36 hot buttons and
// the list combo from the register `opovesh`, the job folders of "report"
// newest first, the one-off list "tempSP" a start works on, and the start
// itself: the start dialog's choices, then NotificationJob::Start on "tempSP"
// and the run flag; the caller then shows the run view.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblOpovesh.h"

// What the start dialog hands back.
struct StartChoice {
    int kritOpov = 0;
    std::string smsText;
    bool sendSms = false;
    bool smsOnly = false;
};

class COpovStartCore {
public:
    static constexpr int kHotButtons = 36;
    static constexpr const char* kTempList = "tempSP";
    static const char* const kSeekFailed;  // "Ошибка позиционирования"

    struct HotButton {
        std::string text;
        bool enabled = false;
        long record = 0;  // the list's record in `opovesh`
    };

    explicit COpovStartCore(std::string dataRoot);

    // The buttons (1..36 at index 0..35) and the list names in record order.
    void FillLists();
    const std::array<HotButton, kHotButtons>& HotButtons() const { return m_buttons; }
    const std::vector<std::string>& ListNames() const { return m_lists; }
    const std::vector<long>& ListRecords() const { return m_listRecords; }

    // The job folders under "report", newest first, as " dd.mm.20yy  hh:mm".
    std::vector<std::string> JobEntries() const;
    static std::string EntryOfFolder(const std::string& folderName);
    // The folder name of a combo entry ("" for an empty or malformed one).
    static std::string FolderOfEntry(const std::string& entry);

    // The list of hot button n: its record in `opovesh`, 0 (and kSeekFailed shown) when none.
    long HotListRecord(int n);
    // Copies the members of the list at `record` into "spisopov/tempSP" (replaced).
    bool PrepareTempList(long record);
    // Starts the list at `record` with the dialog's choice on the members of "tempSP".
    NotificationJob::StartResult Start(long record, const StartChoice& choice, const SwitchCommandFn& switchCommand);
    // "tempSP" holding `ids` in this order (replaced).
    bool WriteTempList(const std::vector<long>& ids);
    // The one-off start of chosen subscribers ("Оповестить выбраных" of the
    // directory) on the members of "tempSP": the job is made as a list's is,
    // with the message "vrem_opov.wav"; `messageName` is the dialog's message file.
    static constexpr const char* kOneOffTitle = "Одноразовое оповещение выбраных";
    NotificationJob::StartResult StartOneOff(const StartChoice& choice, const std::string& messageName,
                                             const SwitchCommandFn& switchCommand);
    // "Открыть": the job of a combo entry becomes g_strJobFolder (not running); false for an empty entry.
    bool OpenOldJob(const std::string& entry);

    CFoxTblOpovesh& Register() { return m_register; }
    const std::string& Root() const { return m_root; }

private:
    bool EnsureRegister();
    std::string m_root;
    CFoxTblOpovesh m_register;
    std::array<HotButton, kHotButtons> m_buttons;
    std::vector<std::string> m_lists;
    std::vector<long> m_listRecords;
};
