// CRecordJournal: the register rows of finished recordings, kept on disk until
// they are in the register, so that no finished recording's row ever lives in
// memory alone (a crash or a power cut between the end of a recording and the
// registration window's next tick loses none).
//
// The journal is a text file beside the register ("dbfs/speak.unsaved"; in
// "zvuk" when "dbfs" takes no file). The recording writer appends to it, each
// entry flushed to the disk before it goes on:
//   - before a registered recording's file is created, the file it will be
//     ("open<TAB>day\name.puk"; again with the name created when that differs);
//   - once that file is complete on disk (samples, final header, flushed,
//     closed), the recording's row, and only then the row goes into the
//     finished-recording queue.
// A row line is UTF-8 with the fields separated by tabs (tabs and line ends in
// texts become blanks):
//   start end duration line calltype noautodel channel-name site file number
// (times in seconds since 1970). Lines that are neither are skipped, so a line
// half written when the program was killed does no harm. An entry the file in
// use refuses (a full disk) is not left to memory: everything that waits, the
// entry included, is written whole into the first place that takes it (the
// file in use, "dbfs", "zvuk"), and until such a whole write succeeds every
// later entry is made the same way (never appended after a line cut short).
//
// Once rows have gone from the queue into the register, the registration
// window settles the journal: it then holds only what still waits (the rows
// still queued and the files still being written), rewritten as a whole (never
// half written) or emptied. At the end of the program the file goes when
// nothing waits.
//
// At the next start the program reads what the file holds (Load): the rows,
// and the files opened and never finished, which a kill or a power cut cut
// off. Such a file is closed as it stands (CloseCutRecording) and registered
// with the length that was written. The register is then given every row it
// does not have yet (a row written into it just before the kill is not
// written twice).
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/lines/BaseRec.h"
#include "engine/lines/LockedQueue.h"

class CRecordJournal {
public:
    static constexpr const char* kFileName = "speak.unsaved";

    CRecordJournal() = default;
    ~CRecordJournal();
    CRecordJournal(const CRecordJournal&) = delete;
    CRecordJournal& operator=(const CRecordJournal&) = delete;

    // ---- The file
    // Where the journal is kept: the first of `paths` that takes the file
    // (tried in order when an entry is first written). None: rows are only queued.
    void SetFiles(std::vector<std::string> paths);
    bool HasFiles() const;
    // The file in use (empty until an entry has been written, or when none takes it).
    std::string File() const;

    // ---- The recording writer's thread
    // A registered recording's file named `relPath` (relative to "zvuk") is about to be created.
    void FileOpening(const std::string& relPath);
    // ... and was created as `created` (empty: it could not be).
    void FileOpened(const std::string& relPath, const std::string& created);
    // A finished recording: its row appended and flushed, then queued. When the
    // row names a file, that file is no longer being written.
    void Finished(CBaseRec row, CLockedQueue<CBaseRec>& queue);

    // ---- The register's side (user-interface thread)
    // Rows have left `queue` for the register (or `queue` has been filled at
    // start-up): the file keeps what still waits, the rows of `queue` and the
    // files being written. False when no file could take them.
    bool Settle(const CLockedQueue<CBaseRec>& queue);
    // The end of the program: as Settle, and the file goes when nothing waits.
    // False when rows wait and no file could take them.
    bool Close(const CLockedQueue<CBaseRec>& queue);

    // ---- Reading a journal (the next start)
    struct Contents {
        std::vector<CBaseRec> rows;           // finished recordings, in order
        std::vector<std::string> unfinished;  // files opened and never finished (relative to "zvuk"), once each
    };
    static Contents Load(const std::string& path);
    // A recording file cut off by a kill or a power cut ("zvuk" folder and the
    // name relative to it): unless finished already, its header gets the length
    // of the samples written and the closed mark, flushed; `row` is its register
    // row. False when there is no such recording (no file, not a recording
    // file); a file shorter than a header (nothing was written) is removed.
    static bool CloseCutRecording(const std::string& zvukFolder, const std::string& relPath, CBaseRec& row);

    static std::string RowText(const CBaseRec& rec);
    static bool ParseRow(const std::string& line, CBaseRec& rec);
    static std::string OpenText(const std::string& relPath);

private:
    // Under m_mutex: appends one line, flushed; false when no file takes it.
    bool AppendLocked(const std::string& line);
    // Under m_mutex: one entry (`row`: the finished row it is, not queued yet),
    // appended, or when that is refused everything waiting written whole.
    void EnterLocked(const std::string& line, const CBaseRec* row);
    bool OpenLocked();
    void CloseFdLocked();
    // Under m_mutex: the file holds exactly `text` (removed when empty and `remove`).
    bool RewriteLocked(const std::string& text, bool remove);
    std::string WaitingTextLocked(const CLockedQueue<CBaseRec>& queue) const;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::string m_strFile;  // the file in use
    int m_fd = -1;
    bool m_bFailLogged = false;
    // An entry was refused and the whole of what waits is not on disk yet.
    bool m_bRewriteOwed = false;
    // The queue the rows go into (given by Finished and Settle; null before).
    const CLockedQueue<CBaseRec>* m_pQueue = nullptr;
    std::map<std::string, int> m_open;  // files being written, by name
};
