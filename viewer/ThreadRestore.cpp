#include "viewer/ThreadRestore.h"

#include <unistd.h>

#include <cstdio>

#include "engine/lines/PukHeader.h"
#include "fox/Fox.h"
#include "fox/FoxBuild.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "shell/FoxTblSpeak.h"

namespace viewer {

const char* const CThreadRestore::kNewName = "speak_rst";
const char* const CThreadRestore::kOldName = "speak_old";

namespace {

const char* const kNoDbf = "Нет доступа DBF";
const char* const kExts[] = {".dbf", ".cdx", ".fpt"};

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
            for (const auto& [back, was] : done) ::rename(path::Join(dbfs, to + back).c_str(), was.c_str());
            return false;
        }
        done.emplace_back(ext, a);
    }
    return true;
}

}  // namespace

std::vector<std::string> CThreadRestore::ScanFolders() const {
    std::vector<std::string> days;
    const std::string zvuk = path::Resolve(m_strDataRoot + "\\zvuk");
    for (const fsys::DirEntry& e : fsys::ListDir(zvuk)) {
        const std::string name = txt::Trim(e.name);
        if (!e.isDirectory || name == "." || name == "..") continue;
        // The name goes into the register as "<day>\<file>": it must stay one name.
        if (!path::IsSafeName(e.name) || e.name.find('\\') != std::string::npos) continue;
        days.push_back(e.name);
    }
    return days;
}

bool CThreadRestore::ReadOld(CFoxTblSpeak& old) {
    for (bool on = old.Rewind(); on && !old.Eof(); on = old.Skip(1)) {
        const std::string key = Key(old.m_Filename.GetString());
        if (key.empty()) continue;
        m_kept[key] = Kept{old.m_Noautodel.GetLng() != 0, old.m_Comment.GetString()};
    }
    return true;
}

bool CThreadRestore::Run() {
    m_nCount = 0;
    m_nCarried = 0;
    m_strError.clear();
    m_bStopped = false;
    m_kept.clear();
    const std::string dbfs = path::Resolve(m_strDataRoot + "\\dbfs");
    const std::string zvuk = path::Resolve(m_strDataRoot + "\\zvuk");
    if (!fsys::IsDirectory(dbfs) || ::access(dbfs.c_str(), W_OK) != 0) {
        m_strError = kNoDbf;
        return false;
    }

    // The old register, held exclusively until it has been replaced.
    const std::string oldPath = path::Resolve(m_strDataRoot + "\\dbfs\\speak.dbf");
    CFoxTblSpeak old("speak", UM_EXCL | UM_RDWR | UM_DELE, kSpeakStruViewer);
    const std::string oldBase = path::FileName(oldPath).substr(0, path::FileName(oldPath).size() - 4);
    if (fsys::Exists(oldPath)) {
        FoxClearError();
        if (old.Open(oldPath, UM_EXCL | UM_RDWR | UM_DELE)) {
            ReadOld(old);
        } else {
            const int code = FoxLastError();
            // In use by another program: nothing is changed. A damaged one is replaced.
            if (code == FOXERR_IN_USE || code == FOXERR_LOCKED || code == FOXERR_OPEN ||
                ::access(oldPath.c_str(), R_OK | W_OK) != 0) {
                m_strError = kNoDbf;
                return false;
            }
        }
    }

    RemoveSet(dbfs, kNewName);
    CFoxTblSpeak fresh("speak", UM_EXCL | UM_RDWR, kSpeakStruViewer);
    if (!FoxCreateWithTags(fresh, path::Join(dbfs, std::string(kNewName) + ".dbf"))) {
        fresh.Close();
        RemoveSet(dbfs, kNewName);
        m_strError = kNoDbf;
        return false;
    }
    bool ok = true;
    for (const std::string& day : ScanFolders()) {
        if (!ScanFolder(fresh, zvuk, day)) {
            ok = false;
            break;
        }
    }
    fresh.Close();
    if (ok) {
        // The old files go aside while they are still held, then the new ones take their name.
        RemoveSet(dbfs, kOldName);
        if (!RenameSet(dbfs, fsys::Exists(oldPath) ? oldBase : std::string("speak"), kOldName)) {
            m_strError = "Нет доступа DBF";
            ok = false;
        } else if (!RenameSet(dbfs, kNewName, "speak")) {
            RenameSet(dbfs, kOldName, fsys::Exists(oldPath) ? oldBase : std::string("speak"));
            m_strError = "Нет доступа DBF";
            ok = false;
        }
    }
    old.Close();
    if (!ok) RemoveSet(dbfs, kNewName);
    return ok;
}

bool CThreadRestore::ScanFolder(CFoxTblSpeak& table, const std::string& zvuk, const std::string& day) {
    const std::string folder = path::Join(zvuk, day);
    for (const fsys::DirEntry& e : fsys::ListDir(folder, "*.puk")) {
        if (m_bStop.load()) {
            m_bStopped = true;
            m_strError = "Восстановление прервано.";
            return false;
        }
        // Plain writable files only: read-only, hidden and other entries are passed over.
        if (e.isDirectory || e.attributes != fsys::FILE_ATTRIBUTE_ARCHIVE) continue;
        if (!path::IsSafeName(e.name) || e.name.find('\\') != std::string::npos) continue;
        if (!AddRecordFromFile(table, path::Join(folder, e.name), day + "\\" + e.name)) return false;
    }
    return true;
}

bool CThreadRestore::AddRecordFromFile(CFoxTblSpeak& table, const std::string& full, const std::string& rel) {
    PukHeader h;
    if (ReadAnyPukHeader(full, h) == 0) {
        // Not even its first bytes: passed over, unless it could not be opened at all.
        std::FILE* f = std::fopen(full.c_str(), "rb");
        if (!f) return true;
        std::fclose(f);
        h.Clear();
    }
    ++m_nCount;
    if (!table.Blank()) {
        m_strError = "Ошибка записи в файл восстанавливаемой базы";
        return false;
    }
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
    if (auto it = m_kept.find(Key(rel)); it != m_kept.end()) {
        protect = it->second.noautodel;
        table.m_Comment = it->second.comment;
        ++m_nCarried;
    }
    table.m_Noautodel = protect;
    if (!table.Append()) {
        table.Cancel();
        m_strError = "Ошибка записи в файл восстанавливаемой базы";
        return false;
    }
    if (m_onRecord && !m_onRecord(m_nCount.load())) {
        m_strError = "Восстановление прервано из-за ошибки.";
        return false;
    }
    return true;
}

}  // namespace viewer
