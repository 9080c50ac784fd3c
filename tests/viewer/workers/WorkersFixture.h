// Data roots with recordings of given sizes for the export, report and restore tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace workerstest
