// Helpers of the table engine's tests: the fixture manifests, raw file access
// and the walk through an order.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "fox/CdxFile.h"
#include "fox/CdxTree.h"
#include "fox/Dbf.h"
#include "fox/Fox.h"
#include "fox/FoxExpr.h"
#include "fox/FoxKey.h"
#include "fox/TableCore.h"
#include "platform/CodePage.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace foxtest {

// The record numbers of an order, first to last.
inline std::vector<long> Walk(CFoxLocate& order) {
    std::vector<long> out;
    for (bool on = order.Rewind(); on; on = order.Next()) out.push_back(order.RecNo());
    return out;
}

// An order's records forwards, and backwards turned round; at most `limit` each way.
inline void WalkBothWays(CFoxLocate& order, size_t limit, std::vector<long>& fwd, std::vector<long>& back) {
    fwd.clear();
    back.clear();
    for (bool on = order.Rewind(); on && fwd.size() <= limit; on = order.Next()) fwd.push_back(order.RecNo());
    for (bool on = order.Unwind(); on && back.size() <= limit; on = order.Prev()) back.push_back(order.RecNo());
    std::reverse(back.begin(), back.end());
}

// Every tag of an open table (opened without UM_DELE, no filter) against its
// records: the raw entries of each tree, read by a reader of their own, must
// be a sound tree naming each record that passes the tag's FOR condition once,
// with the key the tag's expression gives for the record as it is now, and
// nothing else (no record 0, no record beyond the count). What differs first,
// or "" when every tag holds exactly the keys of its records.
inline std::string IndexDifference(CFoxTable& t, const std::vector<CFoxTag*>& tags) {
    fox::CTableCore* core = t.Core();
    fox::CCdxFile f;
    int code = 0;
    std::string why;
    if (!f.Open(core->IndexFilePath(), false, true, code, why) || !f.BeginRead(code, why)) return "index: " + why;
    struct EndRead {
        fox::CCdxFile& f;
        ~EndRead() { f.EndRead(); }
    } endRead{f};
    // Under the index lock, shared: writers of other programs wait, so the count stays.
    const long count = t.RecCount();
    std::vector<fox::CdxTagHeader> headers;
    if (!f.ReadTags(headers, code, why)) return "tag directory: " + why;
    // Per tag: the key it holds for each record ("" none), from the raw entries.
    std::vector<const fox::TagState*> states;
    std::vector<std::vector<std::string>> held;
    for (CFoxTag* tag : tags) {
        auto h = std::find_if(headers.begin(), headers.end(), [&](const fox::CdxTagHeader& x) {
            return txt::MakeUpper(x.name) == txt::MakeUpper(tag->Name());
        });
        if (h == headers.end()) return "no tag " + tag->Name();
        const fox::TagState* state = core->Tag(core->TagSlot(h->name));
        if (!state || !state->usable) return "tag " + tag->Name() + " is not bound";
        fox::CCdxTree tree(f, *h, fox::TrailByte(state->keyType));
        std::vector<std::pair<std::string, uint32_t>> entries;
        if (!tree.Check(&entries, why)) return "tag " + tag->Name() + ": " + why;
        std::vector<std::string> keys(static_cast<size_t>(count) + 1);
        for (auto& e : entries) {
            if (e.second == 0 || e.second > static_cast<uint32_t>(count))
                return txt::Format("tag %s names record %u of %ld", tag->Name().c_str(), e.second, count);
            if (!keys[e.second].empty())
                return txt::Format("tag %s names record %u twice", tag->Name().c_str(), e.second);
            keys[e.second] = std::move(e.first);
        }
        states.push_back(state);
        held.push_back(std::move(keys));
    }
    for (long r = 1; r <= count; ++r) {
        if (!t.Goto(r)) return txt::Format("record %ld cannot be read", r);
        for (size_t i = 0; i < tags.size(); ++i) {
            (void)tags[i]->KeyValue();  // reads the record
            const std::string& have = held[i][static_cast<size_t>(r)];
            if (!tags[i]->CurrentPasses()) {
                if (!have.empty())
                    return txt::Format("tag %s holds record %ld, which fails its FOR condition",
                                       tags[i]->Name().c_str(), r);
                continue;
            }
            fox::XVal v;
            std::string want;
            if (!states[i]->key.Evaluate(*core, v, code, why) ||
                !fox::MakeKey(v, states[i]->keyType, states[i]->hdr.keyLen, states[i]->collation, core->Page(), want))
                return "key of record " + std::to_string(r) + ": " + why;
            if (have.empty()) return txt::Format("tag %s lacks record %ld", tags[i]->Name().c_str(), r);
            if (have != want)
                return txt::Format("tag %s holds record %ld under a key its record no longer gives",
                                   tags[i]->Name().c_str(), r);
        }
    }
    return std::string();
}

// The fill byte of each tag of an index, by tag name, found as the engine
// finds it: the tag's key expression compiled against the fields of its table
// (the ".dbf" beside the index) gives the key's type; a character key is
// filled with blanks, the others (numbers, dates, date-times) with zero bytes.
inline bool TagFills(const std::string& cdxPath, const std::vector<fox::CdxTagHeader>& headers,
                     std::map<std::string, char>& fills, std::string& why) {
    const std::string dbfPath = cdxPath.substr(0, cdxPath.size() - 4) + (cdxPath.back() == 'X' ? ".DBF" : ".dbf");
    fox::CDbfFile dbf;
    int code = 0;
    if (!dbf.Open(dbfPath, false, code, why)) return why = "table of the index " + dbfPath + ": " + why, false;
    const CodePage page = dbf.CodePageMark() == fox::kCpMark866 ? CodePage::Cp866 : CodePage::Cp1251;
    fills.clear();
    for (const fox::CdxTagHeader& h : headers) {
        fox::CExpr key;
        if (!key.Compile(cp::ToUtf8(page, h.keyExpr), dbf.Fields(), page, code, why))
            return why = "tag " + h.name + ": its key expression does not compile: " + why, false;
        fills[h.name] = fox::TrailByte(key.Type());
    }
    return true;
}

// The pages of an index that the tags use, walked raw under the index lock
// (each leaf decoded with its tag's own fill byte, so a leaf out of order is
// an error): the nodes on each level of every tag (root level first) in
// `levels`, every page the tag directory, a tag header or a node takes in
// `used` (the file header's first), and the head of the free-node list in
// `freeHead`. On failure `why` says which tag and page.
struct IndexPages {
    std::map<std::string, std::vector<size_t>> levels;
    std::set<uint32_t> used;
    uint32_t freeHead = 0;
};

inline bool WalkIndex(const std::string& cdxPath, IndexPages& out, std::string& why) {
    fox::CCdxFile f;
    int code = 0;
    out = IndexPages();
    if (!f.Open(cdxPath, false, true, code, why) || !f.BeginRead(code, why))
        return why = "index " + cdxPath + ": " + why, false;
    struct EndRead {
        fox::CCdxFile& f;
        ~EndRead() { f.EndRead(); }
    } endRead{f};
    std::vector<fox::CdxTagHeader> headers;
    if (!f.ReadTags(headers, code, why)) return why = "tag directory: " + why, false;
    std::map<std::string, char> fills;
    if (!TagFills(cdxPath, headers, fills, why)) return false;
    std::ifstream in(cdxPath, std::ios::binary);
    unsigned char head[8] = {};
    if (!in.read(reinterpret_cast<char*>(head), 8)) return why = "cannot read the index header", false;
    const auto le32 = [](const unsigned char* b) {
        return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<uint32_t>(b[3]) << 24;
    };
    out.freeHead = le32(head + 4);
    out.used = {0, 512};
    // The tag directory (a single leaf as the engine keeps it, or a tree).
    for (std::vector<uint32_t> level{le32(head)}; !level.empty();) {
        std::vector<uint32_t> next;
        for (uint32_t off : level) {
            fox::CdxNode n;
            if (!out.used.insert(off).second) return why = txt::Format("directory node %u met twice", off), false;
            if (!f.ReadNode(off, 10, ' ', n, code, why))
                return why = txt::Format("directory node %u: %s", off, why.c_str()), false;
            if (!n.IsLeaf()) next.insert(next.end(), n.childs.begin(), n.childs.end());
        }
        level = std::move(next);
    }
    for (const fox::CdxTagHeader& h : headers) {
        if (!out.used.insert(h.header).second || !out.used.insert(h.header + 512).second)
            return why = txt::Format("tag %s: its header at %u is used twice", h.name.c_str(), h.header), false;
        std::vector<size_t>& levels = out.levels[h.name];
        for (std::vector<uint32_t> level{h.root}; !level.empty();) {
            if (levels.size() > 40) return why = "tag " + h.name + " is too deep", false;
            levels.push_back(level.size());
            std::vector<uint32_t> next;
            for (uint32_t off : level) {
                fox::CdxNode n;
                if (!out.used.insert(off).second)
                    return why = txt::Format("tag %s: node %u met twice", h.name.c_str(), off), false;
                if (!f.ReadNode(off, h.keyLen, fills[h.name], n, code, why))
                    return why = txt::Format("tag %s: node %u: %s", h.name.c_str(), off, why.c_str()), false;
                if (!n.IsLeaf()) next.insert(next.end(), n.childs.begin(), n.childs.end());
            }
            level = std::move(next);
        }
    }
    return true;
}

// The nodes on each level of every tag of an index (root level first), and
// the head of its free-node list (WalkIndex).
inline bool TagLevels(const std::string& cdxPath, std::map<std::string, std::vector<size_t>>& out,
                      uint32_t& freeHead, std::string& why) {
    IndexPages pages;
    if (!WalkIndex(cdxPath, pages, why)) return false;
    out = std::move(pages.levels);
    freeHead = pages.freeHead;
    return true;
}

// What is wrong with the free-node list of an index: every page the list
// names must lie inside the file, be a blank free node (its link, then zero
// bytes), be used by no tag, no tag header and not the tag directory, and
// come once. "" when the list is sound.
inline std::string FreeListDifference(const std::string& cdxPath) {
    IndexPages pages;
    std::string why;
    if (!WalkIndex(cdxPath, pages, why)) return why;
    const std::string d = testutil::ReadFile(cdxPath);
    std::set<uint32_t> seen;
    for (uint32_t at = pages.freeHead; at != 0 && at != 0xFFFFFFFFu;) {
        if (at % 512 != 0 || at < 1024 || static_cast<size_t>(at) + 512 > d.size())
            return txt::Format("the free list names %u, outside the file's pages", at);
        if (pages.used.count(at)) return txt::Format("the free list names page %u, which is in use", at);
        if (!seen.insert(at).second) return txt::Format("the free list names page %u twice", at);
        if (d.find_first_not_of('\0', at + 4) < static_cast<size_t>(at) + 512)
            return txt::Format("the free list names page %u, which is not a blank free node", at);
        const auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(d[i])); };
        at = u(at) | u(at + 1) << 8 | u(at + 2) << 16 | u(at + 3) << 24;
    }
    return std::string();
}

// The pages of an index that neither a tag, a tag header, the tag directory
// nor the free-node list holds (pages lost for good), and whether the file is
// whole pages: "" when every page is used or free.
inline std::string LostPages(const std::string& cdxPath) {
    IndexPages pages;
    std::string why;
    if (!WalkIndex(cdxPath, pages, why)) return why;
    const std::string d = testutil::ReadFile(cdxPath);
    if (d.size() % 512 != 0) return txt::Format("the index is %zu bytes, not whole pages", d.size());
    std::set<uint32_t> held = pages.used;
    const auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(d[i])); };
    for (uint32_t at = pages.freeHead; at != 0 && at != 0xFFFFFFFFu && at % 512 == 0 && at + 512u <= d.size() &&
                                       held.insert(at).second;)
        at = u(at) | u(at + 1) << 8 | u(at + 2) << 16 | u(at + 3) << 24;
    const size_t lost = d.size() / 512 - held.size();
    return lost == 0 ? std::string() : txt::Format("%zu of %zu pages neither used nor free", lost, d.size() / 512);
}

// A date-time as a T field takes it as text ("dd.mm.yyyy hh:mm:ss"): `t`
// seconds after 1970 taken as calendar time, the same in every time zone
// (a time_t assigned to the field would be local time, whose keys and
// whose way back through the local clock change with the zone).
inline std::string DateTimeText(long t) {
    const time_t tt = static_cast<time_t>(t);
    struct tm c {};
    gmtime_r(&tt, &c);
    return txt::Format("%02d.%02d.%04d %02d:%02d:%02d", c.tm_mday, c.tm_mon + 1, c.tm_year + 1900, c.tm_hour,
                       c.tm_min, c.tm_sec);
}

// The 4 bytes of an index file's header that mark a write in progress
// (zero bytes when none is).
inline std::string IndexMark(const std::string& cdx) {
    std::string mark(4, '\0');
    std::ifstream in(cdx, std::ios::binary);
    in.seekg(0x20);
    in.read(mark.data(), 4);
    return mark;
}

// The rows a program finds that counts them by a table file's length, as other
// xBase programs do, and the count the header gives.
inline void RowsByLength(const std::string& dbf, long& byLength, long& counted) {
    std::string d(32, '\0');
    std::ifstream in(dbf, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(dbf, ec);
    byLength = counted = -1;
    if (ec || !in.read(d.data(), 32)) return;
    const auto u = [&](size_t i) { return static_cast<long>(static_cast<uint8_t>(d[i])); };
    const long header = u(8) | (u(9) << 8), recLen = u(10) | (u(11) << 8);
    counted = u(4) | (u(5) << 8) | (u(6) << 16) | (u(7) << 24);
    if (recLen > 0) byLength = (static_cast<long>(size) - header) / recLen;
}

// How a child process of RunInChild ended.
enum class ChildEnd { Killed, Finished, Failed };

// Runs `body` in a child process (boxes go nowhere there) that ends with the
// code `body` returns; Killed when SIGKILL ended it (a write stop it armed),
// Finished when it returned 0. `meanwhile` runs in this process while the
// child runs (before it is waited for); `code` takes the child's exit code.
inline ChildEnd RunInChild(const std::function<int()>& body, const std::function<void()>& meanwhile = {},
                           int* code = nullptr) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        CScriptedMessageService quiet;
        CMessageServiceScope scope(&quiet);
        _exit(body());
    }
    if (pid > 0 && meanwhile) meanwhile();
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return ChildEnd::Failed;
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Finished : ChildEnd::Failed;
}

// Children forked from a small process. A fork copies the page tables of the
// process that forks, and afterwards each page that either process writes
// first faults and is copied, with a flush of every core's TLB that held it:
// from a test grown large (tables walked, under AddressSanitizer its shadow
// and quarantine) that costs far more than the child's work, most of it in
// the kernel, and grows with the machine's load. The server is forked once,
// while the test is still small, and forks the children in its turn; the
// test itself forks no more. `run` does a job in a child: the job is a text
// the test makes (a table's path, a write, a store to stop after) and `run`
// returns the child's exit code as RunInChild's body does.
class CChildServer {
public:
    explicit CChildServer(std::function<int(const std::string&)> run) {
        int jobs[2], ends[2];
        if (pipe2(jobs, O_CLOEXEC) != 0) return;
        if (pipe2(ends, O_CLOEXEC) != 0) {
            close(jobs[0]);
            close(jobs[1]);
            return;
        }
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            close(jobs[1]);
            close(ends[0]);
            Serve(jobs[0], ends[1], run);
        }
        close(jobs[0]);
        close(ends[1]);
        m_jobs = jobs[1];
        m_ends = ends[0];
        if (m_pid < 0) Stop();
    }
    ~CChildServer() { Stop(); }
    CChildServer(const CChildServer&) = delete;
    CChildServer& operator=(const CChildServer&) = delete;

    // Runs `job` in a child of the server; how the child ended (`code`: its exit code, -1 none).
    ChildEnd Run(const std::string& job, int* code = nullptr) {
        const uint32_t n = static_cast<uint32_t>(job.size());
        int status = 0;
        if (m_pid <= 0 || !WriteAll(m_jobs, &n, sizeof n) || !WriteAll(m_jobs, job.data(), n) ||
            !ReadAll(m_ends, &status, sizeof status) || status == -1)
            return ChildEnd::Failed;
        if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::Killed;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Finished : ChildEnd::Failed;
    }

private:
    pid_t m_pid = -1;
    int m_jobs = -1, m_ends = -1;

    static bool WriteAll(int fd, const void* p, size_t n) {
        for (const char* c = static_cast<const char*>(p); n > 0;) {
            const ssize_t w = write(fd, c, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            c += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    static bool ReadAll(int fd, void* p, size_t n) {
        for (char* c = static_cast<char*>(p); n > 0;) {
            const ssize_t r = read(fd, c, n);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            c += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    // The server's loop: a job in, a child forked for it, its wait status out
    // (-1 when it could not be forked); it ends when the test closes its pipe.
    [[noreturn]] static void Serve(int jobs, int ends, const std::function<int(const std::string&)>& run) {
        for (;;) {
            uint32_t n = 0;
            if (!ReadAll(jobs, &n, sizeof n)) _exit(0);
            std::string job(n, '\0');
            if (!ReadAll(jobs, job.data(), n)) _exit(0);
            const pid_t pid = fork();
            if (pid == 0) {
                close(jobs);
                close(ends);
                CScriptedMessageService quiet;
                CMessageServiceScope scope(&quiet);
                _exit(run(job));
            }
            int status = -1;
            if (pid < 0 || waitpid(pid, &status, 0) != pid) status = -1;
            if (!WriteAll(ends, &status, sizeof status)) _exit(0);
        }
    }

    void Stop() {
        if (m_jobs >= 0) close(m_jobs);
        if (m_ends >= 0) close(m_ends);
        m_jobs = m_ends = -1;
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
};

// One table of the reference fixtures, as its manifest describes it.
struct Manifest {
    struct Field {
        std::string name;
        char type = 'C';
        int width = 0, decimals = 0;
    };
    struct Record {
        long recno = 0;
        bool deleted = false;
        std::vector<std::string> values;
    };
    struct Tag {
        int number = 0;
        std::string name, keyExpr, forExpr;
        int keyLen = 0;
        char keyType = 'C';
        bool descending = false;
        long keys = 0;
        std::vector<long> order;
    };
    std::string name, codePage;
    long recordCount = 0;
    std::vector<Field> fields;
    std::vector<Record> records;
    std::vector<Tag> tags;

    std::string FieldSpec() const {
        std::string s;
        for (const Field& f : fields) {
            if (!s.empty()) s += ",";
            s += txt::Format("%s:%c:%d:%d", txt::MakeLower(f.name).c_str(), f.type, f.width, f.decimals);
        }
        return s;
    }
};

inline std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t b = 0;
    for (;;) {
        size_t e = line.find('\t', b);
        parts.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return parts;
}

inline bool LoadManifest(const std::string& path, Manifest& m) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::map<std::string, size_t> tagByName;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> p = SplitTabs(line);
        if (p[0] == "table") {
            m.name = p[1];
            m.codePage = p[2];
            m.recordCount = std::stol(p[3]);
        } else if (p[0] == "field") {
            m.fields.push_back({p[2], p[3][0], std::stoi(p[4]), std::stoi(p[5])});
        } else if (p[0] == "rec") {
            Manifest::Record r;
            r.recno = std::stol(p[1]);
            r.deleted = p[2] == "T";
            for (size_t i = 3; i < p.size(); ++i) r.values.push_back(Unescape(p[i]));
            r.values.resize(m.fields.size());
            m.records.push_back(r);
        } else if (p[0] == "tag") {
            Manifest::Tag t;
            t.number = std::stoi(p[1]);
            t.name = p[2];
            t.keyExpr = Unescape(p[3]);
            t.forExpr = Unescape(p[4]);
            t.keyLen = std::stoi(p[5]);
            t.keyType = p[6][0];
            t.descending = p[7] == "D";
            t.keys = std::stol(p[9]);
            tagByName[t.name] = m.tags.size();
            m.tags.push_back(t);
        } else if (p[0] == "order") {
            auto it = tagByName.find(p[1]);
            if (it == tagByName.end()) return false;
            for (size_t i = 2; i < p.size(); ++i) m.tags[it->second].order.push_back(std::stol(p[i]));
        }
    }
    return !m.name.empty();
}

// The reference tables: tests/data/foxpro, or $FOXPRO_FIXTURES when set.
inline std::string FixtureDir() { return testutil::TestDataDir("FOXPRO_FIXTURES", "foxpro"); }

// Copies reference table `name` (".dbf" and its ".cdx" and ".fpt" when it has
// them) into `folder`, writable, and loads its manifest into `m`.
inline bool CopyReference(const std::string& name, const std::string& folder, Manifest& m) {
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
        std::string from = FixtureDir() + "/" + name + ext, to = folder + "/" + name + ext;
        std::error_code ec;
        if (!std::filesystem::exists(from)) continue;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
        if (ec) return false;
    }
    return LoadManifest(FixtureDir() + "/" + name + ".manifest.tsv", m);
}

// Writes `bytes` over a file at `offset`.
inline void Patch(const std::string& file, int64_t offset, const std::string& bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Le16(uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
inline std::string Be32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

// A reference table opened through a class with a member for each tag of its manifest.
class CReferenceTable : public CFoxTable {
public:
    CReferenceTable(const Manifest& m, unsigned mode)
        : CFoxTable(m.name.c_str(), mode | (m.codePage == "cp866" ? UM_CP866 : 0), m.FieldSpec().c_str()) {
        for (const Manifest::Tag& t : m.tags) tags.push_back(std::make_unique<CFoxTag>(&index, t.name.c_str()));
    }
    CFoxIndex index{this};
    std::vector<std::unique_ptr<CFoxTag>> tags;

    // Every tag's walk, both ways, against the records passing its FOR condition:
    // what differs first, or "" when every walk is exact.
    std::string WalkDifference() {
        const long count = RecCount();
        std::vector<std::vector<long>> want(tags.size());
        for (long r = 1; r <= count; ++r) {
            if (!Goto(r)) return txt::Format("record %ld cannot be read", r);
            for (size_t i = 0; i < tags.size(); ++i)
                if (tags[i]->CurrentPasses()) want[i].push_back(r);
        }
        for (size_t i = 0; i < tags.size(); ++i) {
            std::vector<long> fwd, back;
            WalkBothWays(*tags[i], static_cast<size_t>(count) + 8, fwd, back);
            std::vector<long> sorted = fwd;
            std::sort(sorted.begin(), sorted.end());
            if (fwd != back || sorted != want[i])
                return txt::Format("tag %s walks %zu records forwards and %zu backwards where %zu pass its FOR "
                                   "condition", tags[i]->Name().c_str(), fwd.size(), back.size(), want[i].size());
        }
        return std::string();
    }
};

}  // namespace foxtest
