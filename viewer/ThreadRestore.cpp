#include "viewer/ThreadRestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fox/Fox.h"
#include "fox/FoxBuild.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"
#include "shell/tables/FoxErrorCatcher.h"
#include "shell/tables/FoxTblSpeak.h"

namespace viewer {

const char* const CThreadRestore::kNewName = "speak_rst";
const char* const CThreadRestore::kOldName = "speak_old";
const char* const CThreadRestore::kLogName = "restore.log";

namespace {

const char* const kInUse = "занят другой программой";
const char* const kStopped = "Восстановление прервано.";
const char* const kLink = "символьная ссылка";
const char* const kLinkToFolder = "символьная ссылка на папку";
const char* const kLinkToFile = "символьная ссылка на файл";
const char* const kLinkNowhere = "символьная ссылка, которая никуда не ведёт";
const char* const kLinkLoops = "символьная ссылка зациклена";
const char* const kNotAFile = "не обычный файл (канал, сокет или устройство)";
const char* const kNotAFolder = "не папка (канал, сокет или устройство)";
const char* const kFolderNotAFile = "папка, а не файл записи";
const char* const kNameNotForTheRegister = "такое имя не может войти в базу";
const char* const kNotOpened = "файл не открывается";
const char* const kWriteFailed = "Ошибка записи в файл восстанавливаемой базы";
const char* const kOldUnread = "Прежняя база не читается: защита записей от удаления и комментарии не перенесены.";
const char* const kNoFile = "файл записи не восстановлен";
const char* const kExts[] = {".dbf", ".cdx", ".fpt"};
constexpr int kMaxLine = 128;               // the largest configuration: 32 recorders of 4 lines
constexpr std::time_t kFirstStart = 315532800;  // 1980-01-01 00:00 UTC: no recorder's clock starts earlier
constexpr std::time_t kClockSlack = 86400;  // a recorder's clock may run a day ahead of ours

std::string TimeText(std::time_t t) { return Clock::Format("%d.%m.%Y %H:%M:%S", t); }

// Why a folder could not be read, as the log and the dialog say it.
std::string FolderError(int error) { return error == ENOENT ? "папки нет" : sysreason::Text(error); }

// Why a link is not followed: where it leads, or why it leads nowhere (a
// folder on a disk that is not mounted, a link that loops).
std::string LinkReason(const fsys::DirEntry& e) {
    switch (e.linkError) {
        case 0: return e.isDirectory ? kLinkToFolder : kLinkToFile;
        case ENOENT: return kLinkNowhere;
        case ELOOP: return kLinkLoops;
        default: return std::string(kLink) + ", которая не открывается: " + sysreason::Text(e.linkError);
    }
}

// The reason of a failed write the disk gives (full, read-only, failing, no
// access), in Russian; empty for any other.
std::string DiskReason(int error) {
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO || error == EACCES
               ? sysreason::Text(error)
               : std::string();
}

// The table engine's reason for a failed write of the new register, in the
// words of the restore's messages: its code says what failed and the errno its
// failed call left says why (a full disk, one mounted read-only); its own
// English text only for what neither tells.
std::string EngineReason(const CFoxErrorCatcher& catcher, int error) {
    switch (FoxLastError()) {
        case FOXERR_WRITE:
        case FOXERR_OPEN:
            if (const std::string why = DiskReason(error); !why.empty()) return why;
            break;
        case FOXERR_OVERFLOW: return "число не помещается в поле базы";
        default: break;
    }
    return catcher.Any() ? CFoxErrorCatcher::ReasonOf(catcher.Errors().front()) : std::string();
}

// Whether a folder's or file's name can be part of a row's file name
// "<day>\<file>": it stays one name (no "\" in it), and the register (CP1251)
// has every character of it ("Müller" or "録音" would become a name of "?"
// that names no file).
bool NameForTheRegister(const std::string& name) {
    return path::IsSafeName(name) && cp::CanEncode(CodePage::Cp1251, name);
}

// A name as the CP1251 log can hold it, so that it stays the one on disk: a
// character the code page lacks is written as its number ("M<U+00FC>ller"), a
// byte that is no character of UTF-8 as its value ("\xC0"), and a "\" as it is.
std::string LogName(const std::string& name) {
    std::string out;
    unsigned char b = 0;
    char32_t c = 0;
    for (size_t i = 0; i < name.size();) {
        const size_t at = i;
        if (!txt::DecodeUtf8At(name, i, c))
            out += txt::Format("\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(name[at])));
        else if (cp::CharToByte(CodePage::Cp1251, c, b))
            txt::AppendUtf8(out, c);
        else
            out += txt::Format("<U+%04X>", static_cast<unsigned>(c));
    }
    return out;
}

// A register's file name "<day>\\<file>" as the log names the files under "zvuk".
std::string Unix(std::string rel) {
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return rel;
}

// Whether the recording a register row names is no longer on disk (deleted by
// the operator or the cleaning): it has nothing left to protect. A recording
// still there, or one that cannot be looked at, is not gone.
bool RecordingGone(const std::string& zvuk, const std::string& rel) {
    struct stat st;
    return ::lstat((zvuk + "/" + Unix(rel)).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A file under "zvuk" as the log names it: "<day>/<file>", or "<day>" alone.
std::string LogPath(const std::string& day, const std::string& file) {
    return file.empty() ? LogName(day) : LogName(day) + "/" + LogName(file);
}

// The kept registers "speak_old", "speak_old1", ... of a register folder,
// newest first (by when their table file was last written; the higher number
// first among equals). Names only, without ".dbf".
std::vector<std::string> KeptRegisters(const std::string& dbfs) {
    struct Found {
        std::string base;
        struct timespec written;
        long number;
    };
    std::vector<Found> found;
    const std::string prefix = CThreadRestore::kOldName;
    for (const fsys::DirEntry& e : fsys::ListDirNoFollow(dbfs, prefix + "*.dbf")) {
        if (!e.isRegular) continue;
        const std::string base = txt::MakeLower(e.name.substr(0, e.name.size() - 4));
        const std::string digits = base.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || (!digits.empty() && digits[0] == '0'))
            continue;
        struct stat st;
        if (::lstat(path::Join(dbfs, e.name).c_str(), &st) != 0) continue;
        found.push_back(Found{e.name.substr(0, e.name.size() - 4), st.st_mtim, digits.empty() ? 0 : txt::Atoi(digits)});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.written.tv_sec != b.written.tv_sec) return a.written.tv_sec > b.written.tv_sec;
        if (a.written.tv_nsec != b.written.tv_nsec) return a.written.tv_nsec > b.written.tv_nsec;
        return a.number > b.number;
    });
    std::vector<std::string> out;
    for (const Found& f : found) out.push_back(f.base);
    return out;
}

// Whether any file of a table is there, in any spelling.
bool SetExists(const std::string& dbfs, const std::string& base) {
    for (const char* ext : kExts)
        if (fsys::Exists(path::Resolve(path::Join(dbfs, base + ext)))) return true;
    return false;
}

// The first free name for the replaced register: "speak_old", "speak_old1", ...
std::string FreeOldName(const std::string& dbfs) {
    for (int n = 0;; ++n) {
        const std::string base = CThreadRestore::kOldName + (n == 0 ? std::string() : std::to_string(n));
        if (!SetExists(dbfs, base)) return base;
    }
}

std::string Key(const std::string& filename) { return txt::MakeLower(txt::Trim(filename)); }

void RemoveSet(const std::string& dbfs, const std::string& base) {
    for (const char* ext : kExts) ::unlink(path::Join(dbfs, base + ext).c_str());
}

// Renames the files of one table; false (nothing renamed) when one fails.
bool RenameSet(const std::string& dbfs, const std::string& from, const std::string& to) {
    std::vector<std::pair<const char*, std::string>> done;
    for (const char* ext : kExts) {
        // The old files may be spelt in any case ("SPEAK.DBF").
        const std::string a = path::Resolve(path::Join(dbfs, from + ext)), b = path::Join(dbfs, to + ext);
        if (!fsys::Exists(a)) continue;
        if (::rename(a.c_str(), b.c_str()) != 0) {
            const int error = errno;
            for (const auto& [back, was] : done) ::rename(path::Join(dbfs, to + back).c_str(), was.c_str());
            errno = error;
            return false;
        }
        done.emplace_back(ext, a);
    }
    return true;
}

}  // namespace

int CThreadRestore::ReadError(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

std::string CThreadRestore::Refusal(const std::string& what, const std::string& file, int error) {
    if (error == EWOULDBLOCK) return what + " \"" + file + "\" " + kInUse;
    return what + " \"" + file + "\" недоступен: " + sysreason::Text(error);
}

std::string CThreadRestore::SoundFolder(const std::string& dataRoot) { return path::Resolve(dataRoot + "\\zvuk"); }

bool CThreadRestore::ScanFolders(std::vector<std::string>& days) {
    days.clear();
    const std::string zvuk = SoundFolder(m_strDataRoot);
    int error = 0;
    const std::vector<fsys::DirEntry> entries = fsys::ListDirNoFollow(zvuk, "*", error);
    if (error == ENOENT || error == ENOTDIR) {
        m_strError = "Нет папки с файлами записей \"" + zvuk + "\"";
        return false;
    }
    if (error != 0) {
        // Day folders that could not be looked at would be lost without a trace.
        m_strError = "Папка с файлами записей \"" + zvuk + "\" не читается: " + FolderError(error);
        return false;
    }
    // Every entry but a regular file stands where a day folder may be: one that
    // is not read is named and counted with the folders, whatever it is. A link
    // to a day folder on another disk leads nowhere while that disk is not
    // mounted, and its rows must not go without a word.
    for (const fsys::DirEntry& e : entries) {
        if (e.lookError != 0) {
            // A mount point whose disk went away, another user's private mount:
            // that day folder alone is passed over, with its reason.
            Skip(e.name, {}, "папка не читается: " + FolderError(e.lookError));
            continue;
        }
        if (e.isRegular) continue;  // files beside the day folders hold no recording of the register
        if (e.isLink) {
            // A link leads elsewhere (or nowhere): only folders inside "zvuk" are read.
            Skip(e.name, {}, LinkReason(e));
        } else if (!e.isDirectory) {
            Skip(e.name, {}, kNotAFolder);
        } else if (!NameForTheRegister(e.name)) {
            Skip(e.name, {}, kNameNotForTheRegister);
        } else {
            days.push_back(e.name);
        }
    }
    return true;
}

std::string CThreadRestore::Damage(const PukHeader& h, size_t headerLength, int64_t fileLength, std::time_t now) {
    if (headerLength == 0 || fileLength < static_cast<int64_t>(headerLength))
        return txt::Format("короче заголовка записи (%lld байт)", static_cast<long long>(fileLength));
    if (h.line < 1 || h.line > kMaxLine) return txt::Format("номер линии %d вне 1..%d", h.line, kMaxLine);
    const std::time_t start = h.startTime;
    if (start < kFirstStart || start > now + kClockSlack)
        return "невозможное время начала записи (" + (start < 0 ? std::to_string(start) : TimeText(start)) + ")";
    return std::string();
}

void CThreadRestore::Skip(const std::string& day, const std::string& file, const std::string& reason) {
    m_skipped.push_back(Skipped{day, file, reason});
    ++(file.empty() ? m_nSkippedFolders : m_nSkipped);
}

void CThreadRestore::WriteLog(const std::string& dbfs, bool ok) {
    std::string t = TimeText(m_tStarted) + " Восстановление базы из файлов записей \"" +
                    SoundFolder(m_strDataRoot) + "\"\n";
    for (const Skipped& s : m_skipped)
        t += (s.file.empty() ? "    пропущена папка " : "    пропущен файл ") + LogPath(s.day, s.file) + ": " +
             s.reason + "\n";
    for (const NotCarried& n : m_notCarried)
        t += "    не перенесены защита и комментарий записи " + Unix(n.file) + " из базы " +
             (n.from.empty() ? (m_strBackup.empty() ? std::string("speak") : m_strBackup) : n.from) + ": " +
             kNoFile + "\n";
    for (const auto& [name, why] : m_keptUnread) t += "    не читается сохранённая база " + name + ": " + why + "\n";
    t += TimeText(Clock::Now()) + " ";
    if (ok) {
        t += txt::Format("Восстановлено записей: %d, пропущено файлов: %d", m_nCount.load(), m_nSkipped.load());
        if (m_nSkippedFolders.load() > 0) t += txt::Format(", пропущено папок: %d", m_nSkippedFolders.load());
        t += ".";
        t += m_strBackup.empty() ? " Прежней базы не было." : " Прежняя база сохранена как " + m_strBackup + ".";
        if (m_bOldUnread) t += std::string(" ") + kOldUnread;
        if (!m_notCarried.empty())
            t += txt::Format(" Не перенесены защита и комментарии записей: %d.", static_cast<int>(m_notCarried.size()));
        if (!m_keptUnread.empty())
            t += txt::Format(" Не прочитано сохранённых баз: %d.", static_cast<int>(m_keptUnread.size()));
    } else {
        t += "База не восстановлена (" + m_strError + "), прежняя база осталась без изменений.";
    }
    t += "\n";
    txt::Replace(t, "\n", "\r\n");
    const std::string bytes = cp::Utf8ToCp1251(t);
    const std::string file = path::Resolve(path::Join(dbfs, kLogName));
    m_strLogPath.clear();
    // Added to, never replaced: the log keeps every restore of this register.
    // Written only into a plain file, and its open never waits: a pipe in its
    // place (nobody reading it) would hold the restore for ever.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const off_t before = st.st_size;
    bool written = before >= 0 && fsys::WriteAll(fd, bytes.data(), bytes.size());
    // A part cut short (a full disk) is taken back: the log holds whole parts only.
    if (!written && before >= 0) ::ftruncate(fd, before);
    if (::close(fd) == 0 && written) m_strLogPath = file;
}

void CThreadRestore::ReadOld(CFoxTblSpeak& old, const std::string& from) {
    // Within one register its last row of a file holds; a register read
    // earlier (the one replaced, then the newer kept ones) wins over this one.
    std::map<std::string, Kept> rows;
    for (bool on = old.Rewind(); on && !old.Eof(); on = old.Skip(1)) {
        const std::string file = txt::Trim(old.m_Filename.GetString());
        const std::string key = Key(file);
        if (key.empty()) continue;
        rows[key] = Kept{old.m_Noautodel.GetLng() != 0, old.m_Comment.GetString(), file, from};
    }
    m_kept.insert(rows.begin(), rows.end());
}

void CThreadRestore::ReadKept(const std::string& dbfs) {
    for (const std::string& base : KeptRegisters(dbfs)) {
        const std::string file = path::Join(dbfs, base + ".dbf");
        // Only read, shared: a kept register stays byte for byte, and its index
        // is not needed (without it when it cannot be used).
        CFoxTblSpeak kept("speak", UM_RDONLY | UM_DELE, kSpeakStruViewer);
        FoxClearError();
        if (const int error = ReadError(file); error != 0) {
            m_keptUnread.emplace_back(base, error == EWOULDBLOCK ? kInUse : sysreason::Text(error));
            continue;
        }
        if (kept.Open(file, UM_RDONLY | UM_DELE) || (FoxClearError(), kept.Open(file, UM_RDONLY | UM_DELE | UM_NOINDEX)))
            ReadOld(kept, base);
        else
            m_keptUnread.emplace_back(base, FoxLastError() == FOXERR_IN_USE ? kInUse : "файл повреждён");
    }
}

bool CThreadRestore::Run() {
    m_nCount = 0;
    m_nSkipped = 0;
    m_nSkippedFolders = 0;
    m_nCarried = 0;
    m_strError.clear();
    m_bStopped = false;
    m_bNothingToRestore = false;
    m_bOldUnread = false;
    m_kept.clear();
    m_notCarried.clear();
    m_keptUnread.clear();
    m_skipped.clear();
    m_strBackup.clear();
    m_strLogPath.clear();
    m_tStarted = Clock::Now();
    // No box of the table engine while the rebuild runs: what fails is told at its end.
    CFoxErrorCatcher catcher;
    const std::string dbfs = path::Resolve(m_strDataRoot + "\\dbfs");
    const std::string zvuk = SoundFolder(m_strDataRoot);
    auto refuse = [&](const std::string& why) {
        m_strError = why;
        WriteLog(dbfs, false);
        return false;
    };
    // The register is replaced by renaming files in its folder.
    struct stat folder;
    if (::stat(dbfs.c_str(), &folder) != 0) return refuse(Refusal("Папка базы", dbfs, errno));
    if (!S_ISDIR(folder.st_mode)) return refuse(Refusal("Папка базы", dbfs, ENOTDIR));
    if (::access(dbfs.c_str(), W_OK | X_OK) != 0) return refuse(Refusal("Папка базы", dbfs, errno));
    // Without a readable "zvuk" (an unmounted recordings disk) there is nothing
    // to rebuild from: the register is not touched at all.
    std::vector<std::string> days;
    if (!ScanFolders(days)) {
        m_bNothingToRestore = true;
        WriteLog(dbfs, false);
        return false;
    }
    // No day folder at all: nothing is made, not even the empty new register.
    if (days.empty()) {
        NothingRead(zvuk);
        WriteLog(dbfs, false);
        return false;
    }

    // The old register, held exclusively until it has been replaced, and only
    // read: an open with the right to write would mend what a cut-off writer
    // left in it (cut its table file, rewrite its index), so neither the
    // register that stays nor the one kept aside would be the one that was there.
    const std::string oldPath = path::Resolve(m_strDataRoot + "\\dbfs\\speak.dbf");
    CFoxTblSpeak old("speak", UM_EXCL | UM_DELE, kSpeakStruViewer);
    const std::string oldBase = path::FileName(oldPath).substr(0, path::FileName(oldPath).size() - 4);
    if (fsys::Exists(oldPath)) {
        // One this user may not read (or that an exclusive writer holds) is
        // refused, named with its reason: it would be replaced unseen.
        if (const int error = ReadError(oldPath); error != 0) return refuse(Refusal("Файл базы", oldPath, error));
        auto inUse = [] { return FoxLastError() == FOXERR_IN_USE || FoxLastError() == FOXERR_LOCKED; };
        FoxClearError();
        if (old.Open(oldPath, UM_EXCL | UM_DELE)) {
            ReadOld(old, {});
        } else {
            // In use by another program: nothing is changed.
            if (inUse()) return refuse(Refusal("Файл базы", oldPath, EWOULDBLOCK));
            // Its index cannot be used as it is (damaged, cut short, gone, one
            // this user may not read, or a write cut off inside a split): what
            // is carried over is in the table file alone, read without the
            // index and held the same way. Only a table file that cannot be
            // read carries nothing, and the end says so.
            FoxClearError();
            if (old.Open(oldPath, UM_EXCL | UM_DELE | UM_NOINDEX))
                ReadOld(old, {});
            else if (inUse())
                return refuse(Refusal("Файл базы", oldPath, EWOULDBLOCK));
            else
                m_bOldUnread = true;
        }
    }
    // Then what the registers kept aside by earlier restores knew, newest
    // first: a recording left out once (its day could not be read) gets its
    // protection back when it is restored later.
    ReadKept(dbfs);

    RemoveSet(dbfs, kNewName);
    CFoxTblSpeak fresh("speak", UM_EXCL | UM_RDWR, kSpeakStruViewer);
    errno = 0;
    const std::string freshPath = path::Join(dbfs, std::string(kNewName) + ".dbf");
    if (!FoxCreateWithTags(fresh, freshPath)) {
        // A disk full to the block (or read-only) is said as such.
        const int error = errno;
        std::string why = DiskReason(error);
        fresh.Close();
        RemoveSet(dbfs, kNewName);
        if (!why.empty()) return refuse(std::string(kWriteFailed) + ": " + why);
        why = error != 0 ? sysreason::Text(error) : EngineReason(catcher, error);
        return refuse(std::string(kWriteFailed) + " \"" + freshPath + "\"" +
                      (why.empty() ? std::string() : ": " + why));
    }
    bool ok = true;
    for (const std::string& day : days) {
        if (StopAsked() || !ScanFolder(fresh, zvuk, day)) {
            ok = false;
            break;
        }
    }
    fresh.Close();
    if (ok && m_nCount.load() == 0) {
        // An empty register in place of the old one would lose every row it has.
        NothingRead(zvuk);
        ok = false;
    }
    if (ok) {
        // The old files go aside, under a name no earlier register has, while
        // they are still held; then the new ones take their name.
        const std::string oldName = fsys::Exists(oldPath) ? oldBase : std::string("speak");
        const bool hadOld = SetExists(dbfs, oldName);
        const std::string keptAs = FreeOldName(dbfs);
        if (!RenameSet(dbfs, oldName, keptAs)) {
            m_strError = "Прежняя база \"" + path::Join(dbfs, oldName) + "\" не сохраняется как " + keptAs + ": " +
                         sysreason::Text(errno);
            ok = false;
        } else if (!RenameSet(dbfs, kNewName, "speak")) {
            const int error = errno;
            RenameSet(dbfs, keptAs, oldName);
            m_strError = "Новая база \"" + path::Join(dbfs, kNewName) + "\" не получает имя speak: " +
                         sysreason::Text(error);
            ok = false;
        } else if (hadOld) {
            m_strBackup = keptAs;
        }
    }
    old.Close();
    if (ok) {
        // What the registers knew of a recording that is still on disk but got
        // no row is told, file by file (a recording deleted since is not: the
        // kept registers would otherwise name it at every restore).
        for (const auto& [key, kept] : m_kept)
            if (!kept.used && (kept.noautodel || !txt::Trim(kept.comment).empty()) && !RecordingGone(zvuk, kept.file))
                m_notCarried.push_back(NotCarried{kept.file, kept.from});
    }
    if (!ok) RemoveSet(dbfs, kNewName);
    WriteLog(dbfs, ok);
    return ok;
}

bool CThreadRestore::ScanFolder(CFoxTblSpeak& table, const std::string& zvuk, const std::string& day) {
    const std::string folder = path::Join(zvuk, day);
    // "<day>\" and the shortest name of a recording (".puk") must fit the
    // register's file name, or every row of the folder would name no file.
    const size_t room = static_cast<size_t>(std::max(table.m_Filename.Width(), 0));
    if (cp::Utf8ToCp1251(day).size() + 5 > room) {
        Skip(day, {}, kNameNotForTheRegister);
        return true;
    }
    int error = 0;
    const std::vector<fsys::DirEntry> entries = fsys::ListDirNoFollow(folder, "*.puk", error);
    // Its recordings cannot all be seen: the folder is named; what could be listed is still read.
    if (error != 0) Skip(day, {}, "папка не читается: " + FolderError(error));
    for (const fsys::DirEntry& e : entries) {
        if (StopAsked()) return false;
        // Every regular file is read, whatever its mode: a recording that cannot
        // be written is still a recording, and the restore only reads it.
        // Whatever else is named like a recording is named with its reason.
        const std::string rel = day + "\\" + e.name;
        if (!NameForTheRegister(e.name) || cp::Utf8ToCp1251(rel).size() > room) {
            Skip(day, e.name, kNameNotForTheRegister);
            continue;
        }
        if (e.lookError != 0) {
            Skip(day, e.name, std::string(kNotOpened) + ": " + sysreason::Text(e.lookError));
            continue;
        }
        if (e.isLink) {
            // A link leads elsewhere (or nowhere): only regular files inside "zvuk" are read.
            Skip(day, e.name, LinkReason(e));
            continue;
        }
        if (e.isDirectory) {
            // Folders below the day folders are not read.
            Skip(day, e.name, kFolderNotAFile);
            continue;
        }
        if (!e.isRegular) {
            // A pipe would hold the restore at its opening: it is never opened.
            Skip(day, e.name, kNotAFile);
            continue;
        }
        if (!AddRecordFromFile(table, folder, day, e.name)) return false;
    }
    return true;
}

void CThreadRestore::NothingRead(const std::string& zvuk) {
    m_bNothingToRestore = true;
    m_strError = m_nSkipped.load() == 0 && m_nSkippedFolders.load() == 0
                     ? "В папке \"" + zvuk + "\" нет ни одного файла записи"
                     : txt::Format("В папке \"%s\" не прочитано ни одного файла записи "
                                   "(пропущено файлов: %d, папок: %d)",
                                   zvuk.c_str(), m_nSkipped.load(), m_nSkippedFolders.load());
}

bool CThreadRestore::StopAsked() {
    if (!m_bStop.load()) return false;
    m_bStopped = true;
    m_strError = kStopped;
    return true;
}

bool CThreadRestore::AddRecordFromFile(CFoxTblSpeak& table, const std::string& folder, const std::string& day,
                                       const std::string& name) {
    const std::string full = path::Join(folder, name), rel = day + "\\" + name;
    auto skip = [&](const std::string& why) {
        Skip(day, name, why);
        return true;
    };
    // Opened without following a link and without waiting (the entry may have
    // become a pipe since it was listed), and read only as a regular file.
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // O_NOFOLLOW fails with ELOOP on a link (one made since the listing).
        const int error = errno;
        const std::string why = fd >= 0          ? kNotAFile
                                : error == ELOOP ? kLink
                                                 : std::string(kNotOpened) + ": " + sysreason::Text(error);
        if (fd >= 0) ::close(fd);
        return skip(why);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return skip(kNotOpened);
    }
    PukHeader h;
    const size_t headerLength = ReadAnyPukHeader(f, h);
    std::fclose(f);
    if (const std::string why = Damage(h, headerLength, static_cast<int64_t>(st.st_size), m_tStarted);
        !why.empty())
        return skip(why);
    CFoxErrorCatcher catcher;
    auto failed = [&](int error) {
        const std::string why = EngineReason(catcher, error);
        m_strError = why.empty() ? std::string(kWriteFailed) : std::string(kWriteFailed) + ": " + why;
        return false;
    };
    errno = 0;
    if (!table.Blank()) return failed(errno);
    table.m_Channel = static_cast<int>(h.line);  // lines up to 128: the byte is unsigned
    table.m_Timestart = static_cast<long>(h.startTime);
    table.m_Dlit = h.duration >= 0 && h.duration <= 99999 ? static_cast<long>(h.duration) : 0L;
    table.m_Speektype = static_cast<int>(static_cast<int8_t>(h.callType));
    table.m_Prinudit = false;
    table.m_Filename = rel;
    table.m_Number = h.Number();
    table.m_Place = h.SiteName();
    table.m_Channame = h.ChannelName();
    // The header's protection flag (either layout keeps it at the same place of
    // the image), unless the old register knew better.
    bool protect = h.noAutoDel != 0;
    const auto kept = m_kept.find(Key(rel));
    if (kept != m_kept.end()) {
        protect = kept->second.noautodel;
        table.m_Comment = kept->second.comment;
    }
    table.m_Noautodel = protect;
    if (catcher.Any()) {
        // A value the register cannot hold: the file gives no row.
        table.Cancel();
        return skip("не записан в базу: " + EngineReason(catcher, 0));
    }
    errno = 0;
    if (!table.Append()) {
        const int error = errno;  // what the engine's failed store left, before anything else runs
        table.Cancel();
        return failed(error);
    }
    ++m_nCount;
    if (kept != m_kept.end()) {
        kept->second.used = true;
        ++m_nCarried;
    }
    if (m_onRecord && !m_onRecord(m_nCount.load())) {
        m_strError = "Восстановление прервано из-за ошибки.";
        return false;
    }
    return true;
}

}  // namespace viewer
