/*
 * Copies register rows and their recordings into archive volumes, each a folder with its own
 * dbfs/speak.dbf and zvuk that the viewer can open as a data root. Run() checks the target, opens
 * the source register and calls ExportVolume() for each volume. ExportVolume() walks either the
 * marked record numbers or the Timestart index from the first day on. It copies each recording
 * through CopyRecording() and appends the row, stopping with nextDue when the volume would exceed
 * the maximum size. Run() then names and creates the next volume. onRecord and listPos carry the
 * source position from one volume to the next, and Fail() records the failed outcome and its
 * error.
 */
#include "viewer/ThreadMakeExport.h"

#include <unistd.h>

#include <cstdio>

#include "fox/Fox.h"
#include "fox/FoxBuild.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"

namespace viewer {

namespace {

// Bytes per megabyte; sizes are compared in whole megabytes by integer division, so 1.5 MB counts
// as 1.
constexpr int64_t kMb = 1048576;

// Keeps the local date of t and sets the time of day; tm_isdst = -1 lets mktime choose daylight
// saving, so the hour given is the local hour.
std::time_t DayAt(std::time_t t, int h, int m, int s) {
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::string TimeText(std::time_t t) { return Clock::Format("%d.%m.%Y %H:%M:%S", t); }

// The copy of a recording in a volume's "zvuk": the row's name, whose names
// were checked as the source was found, with the separators and blanks the
// resolver drops (so no folder of the volume is listed for it).
std::string CopyPath(const std::string& zvuk, const std::string& name) {
    // Example: zvuk "/v/zvuk" and a name with parts "d1", "d2 " and "x.wav" give
    // "/v/zvuk/d1/d2/x.wav". The name is split at backslashes, trailing blanks are cut and empty
    // parts dropped.
    std::string out = zvuk;
    for (const std::string& part : txt::Split(name, '\\')) {
        const std::string n = txt::TrimRight(part, " ");
        if (!n.empty()) out += "/" + n;
    }
    return out;
}

std::string SpeakPathIn(const std::string& folder) { return path::Resolve(folder + "\\dbfs\\speak.dbf"); }

}  // namespace

// Progress of one volume; Run() starts a fresh value for each volume, so its counts cover that
// volume only.
struct CThreadMakeExport::Volume {
    std::string folder;
    long rows = 0;
    long missing = 0;
    int64_t size = 0;
    // Timestart of the first and last row taken, for infoarch.txt; started tells whether start was
    // set.
    std::time_t start = 0, last = 0;
    bool started = false;
    std::string place;
    std::vector<long> copied;  // record numbers exported into this volume
    bool nextDue = false;      // the next volume follows
    bool endAll = false;       // no further volume (a recording above the maximum)
};

// The target may not exist yet, so the path is shortened to its nearest existing folder, stopping
// at "/", before free space is asked.
int64_t CThreadMakeExport::GetFreeSpace(const std::string& p) {
    std::string folder = path::Resolve(p);
    while (!folder.empty() && !fsys::IsDirectory(folder) && folder != "/") folder = path::DirName(folder);
    return FreeBytes(folder);
}

// An injected m_freeSpace function takes precedence over the disk query. A failed query counts as
// 0 free bytes, and the result is also kept in m_nFreeSpace.
int64_t CThreadMakeExport::FreeBytes(const std::string& folder) {
    if (m_freeSpace) {
        m_nFreeSpace = m_freeSpace(folder);
    } else {
        uint64_t freeBytes = 0, total = 0;
        m_nFreeSpace = fsys::GetDiskFreeSpace(folder.empty() ? "." : folder, freeBytes, total)
                           ? static_cast<int64_t>(freeBytes)
                           : 0;
    }
    return m_nFreeSpace;
}

// The tables are created only after both folders exist; the error names the folder or the table
// that could not be made.
bool CThreadMakeExport::MakeVolume(const std::string& folder, std::string& error) {
    const std::string root = path::Resolve(folder);
    const std::string dbfs = path::Join(root, "dbfs"), zvuk = path::Join(root, "zvuk");
    if (!fsys::CreateDirectories(dbfs) || !fsys::CreateDirectories(zvuk)) {
        error = "Ошибка доступа к директории '" + root + "' !";
        return false;
    }
    // Every volume can be opened by Palomir as a data root of its own.
    if (!CreateSpeakTable(dbfs, SpeakLayout::Viewer) || !CreateFingerTable(dbfs)) {
        error = "Ошибка доступа к файлу '" + path::Join(dbfs, "speak.dbf") + "' !";
        return false;
    }
    return true;
}

// Empty when the target lies outside the data root, else the refusal text; callers test for
// emptiness.
std::string CThreadMakeExport::TargetInsideSource(const std::string& dataRoot, const std::string& target) {
    if (!path::IsSameOrInside(dataRoot, target)) return std::string();
    return "Архив нельзя создать в папке базы переговоров или внутри неё:\r\n" + txt::Trim(target);
}

CThreadMakeExport::Target CThreadMakeExport::CheckTarget(const std::string& dataRoot, const std::string& target) {
    Target out;
    const std::string typed = txt::Trim(target);
    out.folder = typed;
    while (out.folder.size() > 1 && (out.folder.back() == '/' || out.folder.back() == '\\')) out.folder.pop_back();
    out.refusal = TargetInsideSource(dataRoot, typed);
    // Checked only when the inside test passed: an empty folder, or a last path component that is
    // not a safe name after resolving, is refused.
    if (out.refusal.empty() && (out.folder.empty() || !path::IsSafeName(path::FileName(path::Resolve(out.folder)))))
        out.refusal = "Недопустимое имя директории архива: \"" + typed + "\"";
    return out;
}

// Returns false so callers can write return Fail(...); failed = !Fail(...) thus sets failed to
// true.
bool CThreadMakeExport::Fail(const std::string& error) {
    m_outcome = Outcome::Failed;
    m_strError = error;
    return false;
}

// A target already of the source's size is taken as done. Otherwise the copy goes to a .part file,
// is size-checked, replaces any older target and is renamed into place, so a short copy is never
// renamed to the final name.
bool CThreadMakeExport::CopyRecording(const std::string& from, const std::string& to, int64_t size) {
    const int64_t there = fsys::FileSize(to);
    if (there == size) return true;  // copied by an earlier export
    const std::string folder = path::DirName(to);
    if (folder != m_strLastFolder) {
        if (!fsys::CreateDirectories(folder)) return false;
        m_strLastFolder = folder;  // recordings come day after day: one folder for many
    }
    const std::string part = to + ".part";
    if (!fsys::CopyFile(from, part, false) || fsys::FileSize(part) != size) {
        ::unlink(part.c_str());
        return false;
    }
    if (there >= 0) ::unlink(to.c_str());  // a different copy left by an earlier run
    if (::rename(part.c_str(), to.c_str()) != 0) {
        ::unlink(part.c_str());
        return false;
    }
    // Only an equal size counts as success; contents are not compared.
    return fsys::FileSize(to) == size;
}

void CThreadMakeExport::Run() {
    m_outcome = Outcome::Done;
    m_strError.clear();
    m_nExported = m_nMissing = 0;
    m_nSize = 0;
    m_nVolumes = 1;
    m_volumes.clear();
    // The span covers whole days, from midnight of the first day to 23:59:59 of the last.
    m_tFrom = DayAt(m_tFirstDay, 0, 0, 0);
    m_tTo = DayAt(m_tLastDay, 23, 59, 59);
    m_strSrcZvuk = path::Resolve(m_strDataRoot + "\\zvuk");

    const Target checked = CheckTarget(m_strDataRoot, m_strTarget);
    if (!checked.refusal.empty()) {
        Fail(checked.refusal);
        return;
    }
    const std::string& target = checked.folder;
    m_strBase = target;

    // Rows marked deleted are exported too; the register is written only when sources go.
    CFoxTblSpeak src("speak", m_bDelete ? UM_RDWR : UM_RDONLY, kSpeakStruViewer);
    if (!src.Open(SpeakPathIn(m_strDataRoot), m_bDelete ? UM_RDWR : UM_RDONLY)) {
        Fail("Ошибка доступа к файлу '" + SpeakPathIn(m_strDataRoot) + "' !");
        return;
    }
    // Rows appended from now on (Dovrel goes on recording) are not this export's.
    m_nLastRecord = src.RecCount();
    // With a marked list the index is not used, so onRecord starts true. Otherwise the Timestart
    // index is placed on the first row at or after m_tFrom, and onRecord is false when there is
    // none.
    bool onRecord = m_bMarked || src.m_tagTimestart.Seek(">=", static_cast<long>(m_tFrom)) != 0;
    long listPos = 0;
    Volume vol;
    vol.folder = target;
    for (;;) {
        // Each volume's folder is listed before it is filled, so a volume that fails still appears
        // in m_volumes.
        m_volumes.push_back(vol.folder);
        if (!ExportVolume(src, vol, onRecord, listPos)) break;
        // The loop goes on only when a volume ended for size, not when a single recording exceeds
        // the maximum.
        if (!vol.nextDue || vol.endAll) break;
        std::string next;
        // NextVolumeName returns false either through Fail or when the user cancels, which sets no
        // outcome.
        if (!NextVolumeName(m_nVolumes, next)) break;
        std::string error;
        if (!MakeVolume(next, error)) {
            Fail(error);
            break;
        }
        ++m_nVolumes;
        vol = Volume{};
        vol.folder = next;
    }
    src.Close();
    // The missing count and the size are those of the last volume, while m_nExported counts rows
    // over all volumes.
    m_nMissing = vol.missing;
    m_nSize = vol.size;
    // The summary box is shown for the Done, Cancelled and Stopped outcomes, and not for NoSpace
    // or Failed.
    if (m_outcome == Outcome::NoSpace) return;
    if (m_outcome == Outcome::Failed) return;
    AfxMessageBox(txt::Format("Всего записей %ld\r\nНе найдено файлов = %ld\r\nРазмер %lld\r\n", m_nExported,
                              m_nMissing, static_cast<long long>(m_nSize)));
}

bool CThreadMakeExport::ExportVolume(CFoxTblSpeak& src, Volume& vol, bool& onRecord, long& listPos) {
    // Checked again for each volume, since every later volume has a name of its own.
    if (const std::string refused = TargetInsideSource(m_strDataRoot, vol.folder); !refused.empty())
        return Fail(refused);
    // The disk must have room for a full volume of m_nMaxSize megabytes before anything is
    // written; 600 MB free with a 650 MB maximum stops here.
    if (GetFreeSpace(vol.folder) / kMb < m_nMaxSize) {
        AfxMessageBox("Размер архива больше свободного места на диске.Укажите другой путь");
        m_outcome = Outcome::NoSpace;
        return false;
    }
    const std::string root = path::Resolve(vol.folder);
    std::string error;
    // The first volume may be a new folder; later ones were already made by MakeVolume in Run().
    if (!fsys::Exists(SpeakPathIn(root)) && !MakeVolume(root, error)) return Fail(error);
    const std::string zvuk = path::Join(root, "zvuk");
    // A volume an earlier version made takes line numbers of three digits (unless in use elsewhere).
    CFoxTblSpeak::WidenLineNumbers(SpeakPathIn(root));
    CFoxTblSpeak arch("speak", UM_RDWR, kSpeakStruViewer);
    if (!arch.Open(SpeakPathIn(root), UM_RDWR)) return Fail("Ошибка доступа к файлу '" + SpeakPathIn(root) + "' !");

    const std::string program = path::Resolve(m_strDataRoot + "\\palomir.exe");
    const int64_t programSize = fsys::FileSize(program);
    // The program copy, when the source has one, counts toward the volume size whether it is
    // copied now or was already there.
    if (programSize >= 0) {
        const std::string copy = path::Join(root, "palomir.exe");
        if (!fsys::Exists(copy)) fsys::CopyFile(program, copy, true);
        vol.size = programSize;
    }

    bool failed = false, cancelled = false;
    // Marked mode walks m_arrMarked from listPos. Date mode follows the Timestart index until it
    // ends, passes m_tTo or was never placed.
    for (;;) {
        if (m_bMarked) {
            ++vol.rows;
            if (listPos >= static_cast<long>(m_arrMarked.size())) break;
            if (!src.Goto(m_arrMarked[static_cast<size_t>(listPos)])) {
                ++listPos;  // a record number the register no longer has
                continue;
            }
        } else {
            if (!onRecord || src.m_tagTimestart.Eof()) break;
            if (src.m_Timestart.GetValue().GetTime() > m_tTo) break;
            if (src.RecNo() > m_nLastRecord) {
                onRecord = src.m_tagTimestart.Skip(1);  // appended after the export began
                continue;
            }
            ++vol.rows;
        }
        const long recno = src.RecNo();
        vol.last = src.m_Timestart.GetValue().GetTime();
        if (!vol.started) {
            vol.start = vol.last;
            vol.started = true;
        }
        const std::string name = txt::Trim(src.m_Filename.GetString());
        std::string from, to;
        int64_t size = -1;
        // Only a name that has a backslash and resolves inside the source zvuk is copied. Any
        // other row, or a file that cannot be sized, counts as missing but its row is still
        // exported.
        if (!name.empty() && name.find('\\') != std::string::npos && path::ResolveInside(m_strSrcZvuk, name, from)) {
            to = CopyPath(zvuk, name);
            size = fsys::FileSize(from);
        }
        if (size < 0) {
            ++vol.missing;
        } else {
            // A single recording above the maximum fits in no volume, so the export ends here with
            // endAll and this row is not written.
            if (size / kMb > m_nMaxSize) {
                AfxMessageBox(txt::Format("Размер файла \"%s\" \r\nпревышает максимальный размер архива!\r\n"
                                          "Дальнейшее экспортирование невозможно ",
                                          from.c_str()));
                vol.endAll = true;
                break;
            }
            // With a 650 MB maximum, 649.5 MB in the volume plus a 1 MB file gives 650 after
            // integer division, not above 650, so the file is taken; a 2 MB file gives 651 and
            // starts the next volume. In multivolume mode this happens without asking.
            if ((vol.size + size) / kMb > m_nMaxSize) {
                if (!m_bMultiVolume &&
                    AfxMessageBox("Размер архива превышает максимальный!\r\nСоздать следующий архив?", MB_OKCANCEL) !=
                        IDOK) {
                    cancelled = true;
                    break;
                }
                vol.nextDue = true;  // the record goes first into the next volume
                break;
            }
            // Checked for each file because the disk can fill during the export; FreeBytes asks
            // the disk again each time.
            if (FreeBytes(root) < size) {
                m_outcome = Outcome::NoSpace;
                AfxMessageBox("Размер архива больше свободного места на диске.Укажите другой путь");
                failed = true;
                break;
            }
            if (!CopyRecording(from, to, size)) {
                failed = !Fail("Ошибка копирования файла \"" + from + "\" в \"" + to + "\"");
                break;
            }
            vol.size += size;
        }
        // The row of the record, without the fields of the site's own use.
        const long channel = src.m_Channel.GetLng();
        // A channel the archive table cannot hold fails the whole export.
        if (!arch.HoldsLine(static_cast<int>(channel))) {
            failed = !Fail(txt::Format("Реестр архива '%s' не принимает линию %ld !", SpeakPathIn(root).c_str(), channel));
            break;
        }
        // Fields are copied only when a blank record was made; a failure to make or append it
        // cancels the pending record.
        bool appended = arch.Blank();
        if (appended) {
            arch.m_Noautodel = src.m_Noautodel;
            arch.m_Channel = src.m_Channel;
            arch.m_Timestart = src.m_Timestart;
            arch.m_Timeend = src.m_Timeend;
            arch.m_Dlit = src.m_Dlit;
            arch.m_Speektype = src.m_Speektype;
            arch.m_Prinudit = src.m_Prinudit;
            arch.m_Filename = src.m_Filename;
            arch.m_Number = src.m_Number;
            arch.m_Place = src.m_Place;
            arch.m_Channame = src.m_Channame;
            arch.m_Comment = src.m_Comment;
            appended = arch.Append();
        }
        if (!appended) {
            arch.Cancel();
            failed = !Fail("Ошибка записи в файл '" + SpeakPathIn(root) + "' !");
            break;
        }
        // place ends as the last row's place, which infoarch.txt reports.
        vol.place = src.m_Place.GetString();
        vol.copied.push_back(recno);
        // The cursor moves on only after the row is written, so a row that ended a volume for size
        // becomes the first row of the next.
        if (m_bMarked)
            ++listPos;
        else
            onRecord = src.m_tagTimestart.Skip(1);
        ++m_nExported;
        // Progress is reported every tenth row.
        if (m_nExported % 10 == 0 && m_onProgress) m_onProgress(m_nExported, m_nVolumes);
        // The stop flag is read only after a row is complete, so a stop never leaves a row half
        // written.
        if (m_bStop.load()) break;
    }
    arch.Close();
    // On failure, cancel or stop no info file is written and no source is deleted.
    if (failed) return false;
    if (cancelled) {
        m_outcome = Outcome::Cancelled;
        return false;
    }
    if (m_bStop.load()) {
        m_outcome = Outcome::Stopped;
        return false;
    }
    WriteInfo(vol);
    if (m_bDelete) {
        // The record that ended the volume stays current for the next one.
        const long resume = onRecord && !m_bMarked ? src.RecNo() : 0;
        DeleteSources(src, vol);
        if (resume > 0) src.Goto(resume);
    }
    return true;
}

// Lines are joined with \n and then turned into CR-LF, and the text is written in code page 1251
// to infoarch.txt in the volume root; the date lines stay empty when the volume took no row.
void CThreadMakeExport::WriteInfo(const Volume& vol) {
    std::string t = "Архив создан   " + TimeText(std::time(nullptr)) + "\n";
    const long mb = static_cast<long>(vol.size / kMb);
    if (m_bMarked) {
        t += "Место записи   «избранные записи»\n";
        t += txt::Format("Длина архива   %ld Mb\n", mb);
        t += txt::Format("Всего записей  %ld\n", vol.rows);
    } else {
        t += "Место записи   " + vol.place + "\n";
        t += "Дата начала    " + (vol.started ? TimeText(vol.start) : std::string()) + "\n";
        t += "Дата окончания " + (vol.started ? TimeText(vol.last) : std::string()) + "\n";
        t += txt::Format("Длина архива   %ld Mb\n", mb);
        t += txt::Format("Всего записей  %ld", vol.rows);
    }
    txt::Replace(t, "\n", "\r\n");
    fsys::WriteFileAtomic(path::Join(path::Resolve(vol.folder), "infoarch.txt"), cp::Utf8ToCp1251(t));
}

// For each exported record, the source file is removed only when the volume's copy has the same
// size. A row whose copy differs is left untouched, while a row with no source file is still
// marked deleted. Rows already deleted, or that cannot be edited, are skipped.
void CThreadMakeExport::DeleteSources(CFoxTblSpeak& src, const Volume& vol) {
    const std::string zvuk = path::Join(path::Resolve(vol.folder), "zvuk");
    for (long recno : vol.copied) {
        if (!src.Goto(recno)) continue;
        const std::string name = txt::Trim(src.m_Filename.GetString());
        std::string from, to;
        if (!name.empty() && path::ResolveInside(m_strSrcZvuk, name, from)) {
            const int64_t size = fsys::FileSize(from);
            if (size >= 0) {
                // The source goes only when its copy is there in full.
                if (fsys::FileSize(CopyPath(zvuk, name)) != size) continue;
                fsys::DeleteRegularFile(from);
            }
        }
        if (src.Deleted()) continue;
        if (!src.Edit()) continue;
        src.Delete(1);
        src.Write();
    }
}

// Base "arch" and volumes 1 give "arch001". When the folder exists or cannot be made, the user is
// asked to remove it and the same name is tried again; Cancel returns false without Fail, leaving
// the outcome as it was.
bool CThreadMakeExport::NextVolumeName(int volumes, std::string& name) {
    for (;;) {
        name = m_strBase + txt::Format("%03d", volumes);
        // The next volume sits beside the first: through a link the first can lie
        // outside the data root while its neighbour lies inside. Nothing is made there.
        if (const std::string refused = TargetInsideSource(m_strDataRoot, name); !refused.empty()) return Fail(refused);
        const std::string p = path::Resolve(name);
        if (!fsys::Exists(p) && fsys::CreateDirectory(p)) return true;
        if (AfxMessageBox(txt::Format("Директория \"%s\" уже существует!!!Для продолжения экспортирования удалите "
                                      "данную директорию и нажмите ОК",
                                      name.c_str()),
                          MB_OKCANCEL) != IDOK)
            return false;
    }
}

}  // namespace viewer
