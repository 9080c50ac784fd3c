// CThreadRestore: rebuilds the register `speak` of a data root from its
// recording files. Every day folder of "zvuk" (in name order) and in it every
// "*.puk" file that is a plain writable file gives one row, filled from the
// file's header (either layout, read by the line engine's one header reader).
//
// The old register is never lost: it is opened exclusively first (so that
// neither Dovrel nor another viewer writes it meanwhile; when it is in use the
// rebuild is refused), the new register is built beside it under a name of its
// own, and only a rebuild that ran to its end replaces it; the old files are
// then kept as "speak_old". A rebuild that fails or is stopped removes its own
// files and leaves the old register as it was. The protection flag and the
// comment of a row the old register has for the same file name are carried
// over into the new row.
//
// A plain class: Run() works on the calling thread (the restore dialog runs it
// on a worker thread); the dialog reads the counter on its timer.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CFoxTblSpeak;

namespace viewer {

class CThreadRestore {
public:
    std::string m_strDataRoot;
    std::atomic<int> m_nCount{0};     // recording files read so far
    std::atomic<bool> m_bStop{false};  // set by the dialog's "Отмена"
    // Called after each row; false ends the rebuild as failed (the old register stays).
    std::function<bool(int count)> m_onRecord;

    std::string m_strError;  // why the rebuild did not replace the register
    bool m_bStopped = false;
    int m_nCarried = 0;      // rows that took protection and comment from the old register

    // True when the new register is in place.
    bool Run();

    // The day folders of "zvuk", in name order.
    std::vector<std::string> ScanFolders() const;

    static const char* const kNewName;  // "speak_rst": the register while it is built
    static const char* const kOldName;  // "speak_old": the register it replaced

private:
    struct Kept {
        bool noautodel = false;
        std::string comment;
    };
    bool ScanFolder(CFoxTblSpeak& table, const std::string& zvuk, const std::string& day);
    bool AddRecordFromFile(CFoxTblSpeak& table, const std::string& full, const std::string& rel);
    bool ReadOld(CFoxTblSpeak& old);
    bool Swap(const std::string& dbfs);

    std::map<std::string, Kept> m_kept;  // by file name, lower case
};

}  // namespace viewer
