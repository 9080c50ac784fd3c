// CThreadRestore: rebuilds the register `speak` of a data root from its
// recording files. Every day folder of "zvuk" (in name order) and in it every
// "*.puk" file that is a regular file gives one row, filled from the file's
// header (either layout, read by the line engine's one header reader). The
// file's mode does not matter (a read-only recording is taken: the restore only
// reads). Only regular files inside "zvuk" are taken: a link (to a file, to a
// folder, or leading nowhere) and a pipe, socket or device named like a
// recording are skipped and named; none of them is ever opened, and no open
// waits, so "Отмена" (checked before every file) always ends the rebuild.
//
// A day folder that cannot be read (it does not open, or may be listed but not
// entered) is skipped, counted apart from files and named in the restore log
// with its reason; whatever of it could be listed is still read. So is one
// that cannot even be looked at (its lstat fails: a mount point whose disk went
// away, another user's private mount, a stale network handle): the other days
// are rebuilt, and "zvuk" is blamed only when it cannot be read itself. So is
// every other entry of "zvuk" but a regular file: a link (to a folder, to a
// file, one that leads nowhere, as to a disk that is not mounted, or one that
// loops), a pipe, socket or device, a folder whose name cannot go into the
// register (a "\", a character CP1251 lacks, bytes that are no UTF-8 such as
// the over-long C1 9C for "\", too long for the file name field).
// Inside a day folder every entry named like a recording that gives no row is
// named the same way, counted with the files: a file whose name the register
// cannot hold never becomes a row that names no file.
//
// There must be something to rebuild from: when "zvuk" is missing or cannot
// be read, or the rebuild took no row at all (an empty "zvuk", only empty day
// folders, or only files that were skipped), nothing is replaced, the old
// register stays byte for byte and the reason goes to the log
// (m_bNothingToRestore): an unmounted recordings disk never empties the register.
//
// A file whose header cannot be a recording's gives no row: shorter than its
// layout's header, a line number outside 1..128, a start time before 1980 or
// more than a day after the restore's own clock, a value the register cannot
// hold, or a file that does not open (no right to read it). It is skipped,
// counted and named in the restore log; no box is shown for it (the table
// engine's boxes are kept back while the rebuild runs).
//
// The old register is never lost: it is opened exclusively first (so that
// neither Dovrel nor another viewer writes it meanwhile; when it is in use, or
// this user may not read its table file, the rebuild is refused, m_strError
// naming the file and the reason in Russian, as for the register's folder
// when it cannot be written), and read-only, so that an index or a table file
// left by a writer that was cut off is not mended by that open: the register
// that stays, or is kept aside, is byte for byte the one that was there. When
// its index cannot be used (damaged, cut short, gone, one this user may not
// read, or left by a write cut off inside a split; a table this user may read
// but not write is only read) its table file is opened alone, without the
// index, held the same way. The new register is built beside it under a name
// of its own, and only a rebuild that ran to its end replaces it. The replaced files
// are kept under the first free name of "speak_old", "speak_old1",
// "speak_old2", ...: every earlier register stays. A rebuild that fails or is
// stopped removes its own files and leaves the old register as it was. The
// protection flag and the comment of a row the old register has for the same
// file name are carried over into the new row; for a file it has no row of,
// those of the registers earlier restores kept aside, the newest first (by
// when its table file was last written), only read: a recording left out
// once (its day folder could not be read) gets them back when it is restored
// later. Only when the old register's table file itself cannot be read is
// nothing carried from it (m_bOldUnread): the rebuild goes on, and its end and
// the log say so; so for a kept register that cannot be read (m_keptUnread).
// A row with protection or a comment whose recording is still on disk but
// got no row is counted and named (m_notCarried), and the rebuild ends as one with skips.
//
// The restore log is the file "restore.log" beside the register ("dbfs"),
// CP1251 with CR LF lines; each restore adds its part: when it ran, every file
// and folder it skipped (by its name under "zvuk", with "/") and why, and how
// it ended (rows taken, files and folders skipped, the name the replaced
// register was kept under, or why nothing was replaced), with every
// protection and comment not carried. A name is written as it is on disk: a
// character CP1251 lacks by its number ("<U+00FC>"), a byte that is no UTF-8
// by its value ("\xC0"), a "\" in a name as it is. A part that cannot be
// written whole (a disk the new register filled) is taken back, and
// m_strLogPath stays empty, so that the dialog says the log was not written;
// so it does when "restore.log" is no plain file (a pipe, a link, a folder):
// it is written only into a plain file, and its open never waits.
// Palomir keeps no day log, so the log lives with the register it describes.
//
// A plain class: Run() works on the calling thread (the restore dialog runs it
// on a worker thread); the dialog reads the counters on its timer.
#pragma once
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/lines/PukHeader.h"

class CFoxTblSpeak;

namespace viewer {

class CThreadRestore {
public:
    std::string m_strDataRoot;
    std::atomic<int> m_nCount{0};      // rows taken so far
    std::atomic<int> m_nSkipped{0};    // files skipped so far
    std::atomic<int> m_nSkippedFolders{0};  // day folders that could not be read
    std::atomic<bool> m_bStop{false};  // set by the dialog's "Отмена"
    // Called after each row; false ends the rebuild as failed (the old register stays).
    std::function<bool(int count)> m_onRecord;

    std::string m_strError;  // why the rebuild did not replace the register
    bool m_bStopped = false;
    // Nothing to rebuild from: "zvuk" missing or unreadable, or no row taken. Nothing was replaced.
    bool m_bNothingToRestore = false;
    int m_nCarried = 0;      // rows that took protection and comment from the old register
    // The old register's table file could not be read (its index not used):
    // nothing was carried over from it. The register was rebuilt all the same.
    bool m_bOldUnread = false;
    struct Skipped {
        std::string day;     // the day folder under "zvuk"
        std::string file;    // the file in it; empty for a day folder that could not be read
        std::string reason;
    };
    std::vector<Skipped> m_skipped;
    // A row of the replaced register or of a kept one with protection or a
    // comment whose recording is still on disk but got no row: what it knew was
    // not carried.
    struct NotCarried {
        std::string file;  // "<day>\<file>", as the register has it
        std::string from;  // the kept register ("speak_old1"); empty: the one replaced
    };
    std::vector<NotCarried> m_notCarried;
    // Kept registers that could not be read (name, reason): nothing was carried from them.
    std::vector<std::pair<std::string, std::string>> m_keptUnread;
    std::string m_strBackup;   // the name the replaced register is kept under ("speak_old1"); empty: there was none
    std::string m_strLogPath;  // the restore log; empty when it could not be written

    // True when the new register is in place.
    bool Run();

    // The folder the rebuild reads: "zvuk" of the data root, in whatever case it is spelt.
    static std::string SoundFolder(const std::string& dataRoot);

    // The day folders of "zvuk", in name order; every other entry but a plain
    // file (a link, a pipe, a folder whose name cannot go into the register,
    // one that cannot be looked at) is left out and named as a skipped folder.
    // False when "zvuk" itself cannot be listed whole or entered (m_strError
    // then says why).
    bool ScanFolders(std::vector<std::string>& days);

    // Why a header read from a file of `fileLength` bytes at the time `now`
    // cannot be a recording's; empty when it can. `headerLength` is its
    // layout's (340 or 180), 0 when not even the layout byte could be read.
    static std::string Damage(const PukHeader& h, size_t headerLength, int64_t fileLength, std::time_t now);

    // Why a file cannot be opened for reading by this user (its errno), 0 when
    // it can. The open never waits: a table an exclusive writer holds under its
    // lease answers EWOULDBLOCK.
    static int ReadError(const std::string& file);
    // `what` ("Файл базы") and `file` with the reason `error` refuses it, in
    // Russian: "занят другой программой" for EWOULDBLOCK.
    static std::string Refusal(const std::string& what, const std::string& file, int error);

    static const char* const kNewName;  // "speak_rst": the register while it is built
    static const char* const kOldName;  // "speak_old": the first name a replaced register is kept under
    static const char* const kLogName;  // "restore.log"

private:
    struct Kept {
        bool noautodel = false;
        std::string comment;
        std::string file;   // as the register spells it
        std::string from;   // see NotCarried
        bool used = false;  // a new row took it
    };
    bool ScanFolder(CFoxTblSpeak& table, const std::string& zvuk, const std::string& day);
    // Nothing to rebuild from: no row could be taken from "zvuk" (m_strError says how).
    void NothingRead(const std::string& zvuk);
    // True when "Отмена" asked the rebuild to stop (then marked as stopped).
    bool StopAsked();
    bool AddRecordFromFile(CFoxTblSpeak& table, const std::string& folder, const std::string& day,
                           const std::string& name);
    // A file of a day folder, or with `file` empty the day folder itself, was passed over.
    void Skip(const std::string& day, const std::string& file, const std::string& reason);
    // The protection and comments of an open register (`from`: see NotCarried)
    // for the files no register read before it knew.
    void ReadOld(CFoxTblSpeak& old, const std::string& from);
    // The same of every register earlier restores kept aside, newest first.
    void ReadKept(const std::string& dbfs);
    void WriteLog(const std::string& dbfs, bool ok);

    std::map<std::string, Kept> m_kept;  // by file name, lower case
    std::time_t m_tStarted = 0;
};

}  // namespace viewer
