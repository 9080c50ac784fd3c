// Data roots with recordings of given sizes for the export, report and restore tests.
#pragma once
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "shell/tables/FoxTblSpeak.h"
#include "viewer/palomir/ViewerFixture.h"

namespace workerstest {

using viewertest::At;
using viewertest::Row;
using viewertest::ViewerRoot;

// A register row as the tests compare them.
struct Stored {
    long recno = 0;
    std::string file;
    long channel = 0;
    std::time_t start = 0;
    long dlit = 0;
    std::string number, place, channame, comment;
    bool protect = false;
    bool deleted = false;
};

// Every row of the register in a data root (or a volume), in natural order.
inline std::vector<Stored> ReadRegister(const std::string& root, bool withDeleted = false) {
    std::vector<Stored> out;
    CFoxTblSpeak t("speak", withDeleted ? UM_RDONLY : UM_RDONLY | UM_DELE, kSpeakStruViewer);
    if (!t.Open(root + "/dbfs/speak.dbf", withDeleted ? UM_RDONLY : UM_RDONLY | UM_DELE)) return out;
    for (bool on = t.Rewind(); on && !t.Eof(); on = t.Skip(1)) {
        Stored s;
        s.recno = t.RecNo();
        s.file = t.m_Filename.GetString();
        s.channel = t.m_Channel.GetLng();
        s.start = t.m_Timestart.GetValue().GetTime();
        s.dlit = t.m_Dlit.GetLng();
        s.number = t.m_Number.GetString();
        s.place = t.m_Place.GetString();
        s.channame = t.m_Channame.GetString();
        s.comment = t.m_Comment.GetString();
        s.protect = t.m_Noautodel.GetLng() != 0;
        s.deleted = t.Deleted();
        out.push_back(s);
    }
    return out;
}

inline std::vector<std::string> Files(const std::vector<Stored>& rows) {
    std::vector<std::string> f;
    for (const Stored& s : rows) f.push_back(s.file);
    return f;
}

inline std::string Unix(std::string rel) {
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return rel;
}

// A data root whose recordings are files of chosen sizes (the bytes tell them apart).
class ExportRoot : public ViewerRoot {
public:
    // One row and one file of `bytes` bytes; returns the record number.
    long Add(const std::string& rel, std::time_t start, size_t bytes, int channel = 1) {
        Row r;
        r.file = rel;
        r.start = start;
        r.dlit = 30;
        r.channel = channel;
        r.number = "N" + std::to_string(start % 100000);
        r.channame = "Канал " + std::to_string(channel);
        const long recno = Append({r}).front();
        if (bytes > 0) {
            std::string data(bytes, static_cast<char>('a' + recno % 26));
            testutil::WriteFile(ZvukPath(rel), data);
        }
        m_files[rel] = bytes;
        return recno;
    }
    const std::map<std::string, size_t>& Sizes() const { return m_files; }

private:
    std::map<std::string, size_t> m_files;
};

// While it lives, file modes on a data root bind the calling thread (and the
// threads it starts, such as a dialog's worker) as they bind a plain user who
// owns the root. A plain user is one already. The super-user, whom modes do
// not bind, gives the root to "nobody" and takes nobody's file-system
// identity, which drops his rights over modes as well; the end gives them back.
class ModesBind {
public:
    explicit ModesBind(const std::string& root) {
        if (::geteuid() != 0) return;
        const passwd* pw = ::getpwnam("nobody");
        const uid_t uid = pw ? pw->pw_uid : 65534;
        const gid_t gid = pw ? pw->pw_gid : 65534;
        std::error_code ec;
        ::lchown(root.c_str(), uid, gid);
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ::lchown(it->path().c_str(), uid, gid);
        ::setfsgid(gid);
        ::setfsuid(uid);
        m_bDropped = true;
        struct stat st;
        if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != uid)
            m_strWhy = "the file-system identity of the super-user cannot be changed here";
        else if (::stat((root + "/dbfs").c_str(), &st) != 0)  // every folder above must let nobody through
            m_strWhy = "\"nobody\" cannot reach " + root;
    }
    ~ModesBind() {
        if (!m_bDropped) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    ModesBind(const ModesBind&) = delete;
    ModesBind& operator=(const ModesBind&) = delete;
    // Empty when modes bind; otherwise why they cannot be made to.
    const std::string& Why() const { return m_strWhy; }

private:
    bool m_bDropped = false;
    std::string m_strWhy;
};

}  // namespace workerstest
