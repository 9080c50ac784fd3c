// CThreadMakeExport: copies recordings with their register rows out of a data
// root into archive volumes. A volume is itself a small data root: "dbfs" with
// its register (and `finger`), "zvuk" with the copied recordings under their
// relative names, a copy of the program file "palomir.exe" and the description
// "infoarch.txt". When the next recording would take a volume above its
// maximum size (in whole megabytes) the export goes on in the next volume, the
// target's name followed by "001", "002", ...; optionally the exported
// recordings and rows leave the data root once their volume is complete.
//
// A plain class: Run() does the whole export on the calling thread (the
// progress dialog runs it on a worker thread), reports progress through a
// callback every tenth record and reads the stop flag between records.
//
// Guarantees:
// - A recording is copied under a temporary name and renamed into place, so a
//   volume never holds a partial copy; a copy that exists with the source's
//   size is kept.
// - Sources are deleted only for a volume that was completed (not stopped, not
//   failed, not cancelled), and only the records copied into it: each row whose
//   recording's copy exists with the same size (rows without a recording file
//   go with their row alone). Rows another program added meanwhile stay.
// - Before each recording the free space of the target is tested against its
//   size; a target that fills up ends the export like a stop: nothing of the
//   unfinished volume is deleted.
// - Recording names must stay inside the two "zvuk" folders; a row with an
//   unsafe name is exported without its file and its file is never touched.
// - A volume is never the data root itself or a folder inside it (the export
//   would take its own copies for further rows); each next volume's name is
//   checked before its folder is made, and a refused one ends the export as
//   failed, keeping the volumes written. Only the rows the register
//   had when the export began are exported: a row Dovrel appends meanwhile
//   stays in the data root, whatever its time.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CFoxTblSpeak;

namespace viewer {

class CThreadMakeExport {
public:
    // ---- parameters (set before Run) ----
    std::string m_strDataRoot;   // the source data root
    std::string m_strTarget;     // the first volume's folder
    std::time_t m_tFirstDay = 0;  // any time of the first day
    std::time_t m_tLastDay = 0;   // any time of the last day
    int64_t m_nMaxSize = 100;    // megabytes
    bool m_bDelete = false;      // delete exported sources
    bool m_bMultiVolume = false;
    bool m_bMarked = false;            // export the marked records
    std::vector<long> m_arrMarked;     // their record numbers, in the order of marking

    // Set by the progress dialog; read between records.
    std::atomic<bool> m_bStop{false};
    // Called every tenth record with the records exported and the volumes made.
    std::function<void(long exported, int volumes)> m_onProgress;
    // The free bytes of the disk holding a path (tests inject figures); by default the system's.
    std::function<int64_t(const std::string& path)> m_freeSpace;

    // ---- results ----
    enum class Outcome { Done, Stopped, Cancelled, NoSpace, Failed };
    Outcome m_outcome = Outcome::Done;
    std::string m_strError;              // Failed: what went wrong
    long m_nExported = 0;                // records exported, all volumes
    long m_nMissing = 0;                 // rows without their file, last volume
    int64_t m_nSize = 0;                 // bytes of the last volume
    int m_nVolumes = 0;                  // volumes made
    std::vector<std::string> m_volumes;  // their folders
    int64_t m_nFreeSpace = 0;            // the last figure of GetFreeSpace

    // Stores the free bytes of the disk that holds `path` (its nearest existing folder).
    int64_t GetFreeSpace(const std::string& path);
    // The same for an existing folder, as it is spelt.
    int64_t FreeBytes(const std::string& folder);

    // Prepares a volume folder: "dbfs" with a new register and `finger`, and
    // "zvuk"; false when a part cannot be made.
    static bool MakeVolume(const std::string& folder, std::string& error);
    // The refusal of a target that is the data root or lies inside it; empty when it lies outside.
    static std::string TargetInsideSource(const std::string& dataRoot, const std::string& target);
    // A target as the user types it: blanks around it and closing separators
    // dropped, "arch/" is the folder "arch" (its next volumes "arch001" beside
    // it). `refusal` is empty when the folder may hold an archive, otherwise
    // the reason for the user: inside the data root, or no name of its own.
    struct Target {
        std::string folder;
        std::string refusal;
    };
    static Target CheckTarget(const std::string& dataRoot, const std::string& target);

    void Run();

private:
    struct Volume;
    bool ExportVolume(CFoxTblSpeak& src, Volume& vol, bool& onRecord, long& listPos);
    bool CopyRecording(const std::string& from, const std::string& to, int64_t size);
    void WriteInfo(const Volume& vol);
    void DeleteSources(CFoxTblSpeak& src, const Volume& vol);
    // Makes the folder of the next volume; false when the user gives up on a
    // folder that exists, or (failed) when the name lies in the data root.
    bool NextVolumeName(int volumes, std::string& name);
    bool Fail(const std::string& error);

    std::time_t m_tFrom = 0, m_tTo = 0;
    long m_nLastRecord = 0;  // the register's last record when the export began
    std::string m_strBase;  // the target without a volume number
    std::string m_strSrcZvuk;
    std::string m_strLastFolder;  // the day folder of the last copy, made already
};

}  // namespace viewer
