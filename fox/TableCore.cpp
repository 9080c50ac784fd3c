// The rules behind the table classes: visibility of records, orders, seeks,
// locks and the order of writes (record, keys, count).
#include "fox/TableCore.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "fox/FieldCodec.h"
#include "fox/FoxDate.h"
#include "fox/FoxField.h"
#include "fox/FoxTable.h"
#include "fox/FoxTag.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace fox {

namespace {

std::string WithExtension(const std::string& p, const char* ext) {
    std::string name = path::FileName(p);
    if (name.find('.') != std::string::npos) return p;
    return p + ext;
}

// The file of a table name: a bare name lies in the default folder, a name
// without an extension is a .dbf.
std::string TablePath(std::string p) {
    if (p.find('/') == std::string::npos && p.find('\\') == std::string::npos) {
        std::string folder = DefaultFolder();
        if (!folder.empty()) {
            char last = folder.back();
            if (last != '/' && last != '\\') folder += '/';
            p = folder + p;
        }
    }
    return path::Resolve(WithExtension(p, ".dbf"));
}

// The sibling file with another extension, matched without regard to case.
std::string Sibling(const std::string& dbfPath, const char* ext) {
    std::string dir = path::DirName(dbfPath);
    std::string name = path::FileName(dbfPath);
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string want = base + ext;
    std::error_code ec;
    std::string folder = dir.empty() ? "." : dir;
    std::string found;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        if (n == want) return path::Join(dir, n);
        if (found.empty() && txt::EqualsNoCase(n, want)) found = n;
    }
    return path::Join(dir, found.empty() ? want : found);
}

bool FileExists(const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

CFoxValue ToPublic(const XVal& v, const DbfField* f, CodePage page) {
    switch (v.type) {
        case 'C': return CFoxValue::Text(cp::ToUtf8(page, v.s));
        case 'N': return CFoxValue::Number(v.n, f && (f->type == 'N' || f->type == 'F') ? static_cast<int>(f->width) : 0,
                                           f ? f->decimals : 0);
        case 'L': return CFoxValue::Logical(v.b);
        case 'D':
        case 'T': return CFoxValue::FromJms(v.type, v.jms);
        default: return CFoxValue();
    }
}

}  // namespace

// Evaluation over a record buffer other than the table's current one.
class CTableCore::CEvalRecord : public IExprContext {
public:
    CEvalRecord(CTableCore& t, const uint8_t* buf, uint32_t recno) : m_t(t), m_buf(buf), m_recno(recno) {}
    bool Field(int index, XVal& out, int& code, std::string& why) override {
        const DbfField& f = m_t.m_dbf.Fields()[static_cast<size_t>(index)];
        if (IsMemo(f)) {
            std::string text;
            if (m_t.m_fpt.IsOpen() && !m_t.m_fpt.Read(MemoBlock(f, m_buf), text, code, why)) return false;
            out = XVal::Str(text);
            return true;
        }
        DecodeField(f, m_buf, out);
        return true;
    }
    bool Deleted() override { return m_buf[0] == '*'; }
    long RecNo() override { return static_cast<long>(m_recno); }

private:
    CTableCore& m_t;
    const uint8_t* m_buf;
    uint32_t m_recno;
};

CTableCore::CTableCore(CFoxTable& owner) : m_owner(owner) {}

CTableCore::~CTableCore() { Close(); }

// ------------------------------------------------------------------ errors

bool CTableCore::Fail(int code, const std::string& why) {
    if (m_code == 0) {
        m_code = code ? code : FOXERR_READ;
        m_why = why;
    }
    return false;
}

ErrorContext CTableCore::Context() const {
    ErrorContext c;
    if (IsOpen()) {
        c.hasTable = true;
        c.table = m_path;
        c.alias = m_alias;
        c.recno = CurrentRecNo();
    } else if (!m_path.empty()) {
        // A table that could not be opened is named too, so the box says which file failed.
        c.hasTable = true;
        c.table = m_path;
        c.alias = m_alias;
    }
    return c;
}

bool CTableCore::Report(const char* operation) {
    if (m_code == 0) return true;
    int code = m_code;
    std::string why = m_why;
    m_code = 0;
    m_why.clear();
    ErrorContext c = Context();
    return fox::Error(code, operation, why, &c);
}

// ------------------------------------------------------------------ open / close

void CTableCore::UnbindMembers() {
    for (CFoxField* f : m_owner.m_fields) f->Bind(0);
    for (CFoxTag* t : m_owner.m_tags) t->m_slot = -1;
}

void CTableCore::BindMembers() {
    for (CFoxField* f : m_owner.m_fields) f->Bind(FieldNo(f->DeclaredName()));
    for (CFoxTag* t : m_owner.m_tags) t->m_slot = TagSlot(t->Name());
}

bool CTableCore::CompileTag(TagState& t) {
    int code = 0;
    std::string why;
    t.usable = false;
    t.collation = t.hdr.russian ? Collation::Russian : Collation::Machine;
    if (!t.key.Compile(cp::ToUtf8(m_page, t.hdr.keyExpr), m_dbf.Fields(), m_page, code, why)) {
        t.whyNot = "tag \"" + t.hdr.name + "\": key " + why;
        return false;
    }
    t.keyType = t.key.Type();
    if (!t.hdr.forExpr.empty()) {
        if (!t.forExpr.Compile(cp::ToUtf8(m_page, t.hdr.forExpr), m_dbf.Fields(), m_page, code, why)) {
            t.whyNot = "tag \"" + t.hdr.name + "\": FOR " + why;
            return false;
        }
        if (t.forExpr.Type() != 'L') {
            t.whyNot = "tag \"" + t.hdr.name + "\": FOR condition is not logical";
            return false;
        }
    }
    int want = t.keyType == 'C' ? t.hdr.keyLen : t.keyType == 'L' ? 1 : 8;
    if (t.hdr.keyLen != want) {
        t.whyNot = "tag \"" + t.hdr.name + "\": key length does not fit its expression";
        return false;
    }
    t.usable = true;
    return true;
}

bool CTableCore::OpenIndex(const std::string& cdxPath) {
    int code = 0;
    std::string why;
    if (!m_cdx.Open(cdxPath, (m_mode & UM_RDWR) != 0, m_shared, code, why)) return Fail(code, why);
    std::vector<CdxTagHeader> headers;
    if (!m_cdx.BeginRead(code, why)) return Fail(code, why);
    // Under the index lock a mark is never one of a write still going on. A
    // write that did not end may have left a tag header naming a root it never
    // stored: such a tag is not refused here but built again by the repair below.
    const bool cutOff = m_cdx.Writable() && m_cdx.CutOff();
    bool ok = m_cdx.ReadTags(headers, code, why, cutOff);
    m_cdx.EndRead();
    if (!ok) {
        m_cdx.Close();
        return Fail(code, why);
    }
    m_tags.clear();
    m_tags.resize(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        m_tags[i].hdr = headers[i];
        CompileTag(m_tags[i]);
    }
    // A write that did not end (a kill, a failed store) is repaired before
    // anything reads through the index; a repair that fails is logged and the
    // table opens as it is (the damage then gives its errors where it is met).
    m_repairNoted.clear();
    m_cdx.SetRepair([this](int& c, std::string& w) {
        if (RepairCutOff(c, w)) {
            m_repairNoted.clear();
            return true;
        }
        // Said once for each reason, however often the repair is tried again.
        if (w != m_repairNoted)
            Note(txt::Format("the index of %s was left by a write that did not end and could not be repaired: %s",
                             m_path.c_str(), w.c_str()));
        m_repairNoted = w;
        return false;
    });
    m_cdx.RepairIfCutOff(code, why);
    return true;
}

// The share mark on the memo or index file, as on the table itself.
bool CTableCore::ShareMark(CFoxFile& f) {
    LockResult lr = f.ShareLock(!m_shared);
    if (lr == LockResult::Ok) return true;
    return Fail(FOXERR_IN_USE, lr == LockResult::Busy ? (m_shared ? "file is open exclusively elsewhere: " + f.Path()
                                                                  : "file is in use elsewhere: " + f.Path())
                                                      : "cannot lock the file: " + f.Path());
}

bool CTableCore::Open(const std::string& given, unsigned mode) {
    Close();
    std::string p = TablePath(given.empty() ? m_owner.DeclaredName() : given);
    m_mode = mode;
    m_shared = (mode & UM_EXCL) == 0;
    int code = 0;
    std::string why;
    m_path = p;
    std::string name = path::FileName(p);
    m_alias = txt::MakeUpper(name.substr(0, name.rfind('.')));
    // Writes without the index would leave its keys behind the records.
    if ((mode & UM_NOINDEX) && (mode & UM_RDWR)) return Fail(FOXERR_OPEN, "a table opened without its index is read only");
    if (!m_dbf.Open(p, (mode & UM_RDWR) != 0, code, why)) {
        Fail(code, why);
        return false;
    }
    // Shared openers hold the open-mode byte shared, an exclusive one alone; and
    // each takes the matching share mark of other xBase programs.
    LockResult lr = m_dbf.File().TryLock(kOpenModeByte, 1, !m_shared);
    if (lr == LockResult::Ok) {
        m_openLock = true;
        lr = m_dbf.File().ShareLock(!m_shared);
    }
    if (lr != LockResult::Ok) {
        Close();
        return Fail(FOXERR_IN_USE, lr == LockResult::Busy
                                       ? (m_shared ? "file is open exclusively elsewhere" : "file is in use elsewhere")
                                       : "cannot lock the file");
    }
    // Held alone for writing: told when another opens the file, the table
    // knows its length from its own writes until then (appends look at the
    // file's length without a system call).
    if (!m_shared && (mode & UM_RDWR)) m_dbf.File().WatchAlone();
    if (m_dbf.CodePageMark() == kCpMark866) m_page = CodePage::Cp866;
    else if (m_dbf.CodePageMark() == kCpMark1251) m_page = CodePage::Cp1251;
    else m_page = (mode & UM_CP866) ? CodePage::Cp866 : DefaultCodePage();
    if (m_dbf.HasMemoFields()) {
        if (!m_fpt.Open(Sibling(p, ".fpt"), (mode & UM_RDWR) != 0, code, why) || !ShareMark(m_fpt.File())) {
            Fail(code, why);
            Close();
            return false;
        }
    }
    std::string cdxPath = Sibling(p, ".cdx");
    if (mode & UM_NOINDEX) {
        // Read in natural order from the table file alone: the index is not looked at.
    } else if (FileExists(cdxPath)) {
        if (!OpenIndex(cdxPath) || !ShareMark(m_cdx.File())) {
            Close();
            return false;
        }
    } else if (m_dbf.Flags() & kFlagCdx) {
        Fail(FOXERR_NOT_FOUND, "structural index file not found: " + cdxPath);
        Close();
        return false;
    }
    m_buf.assign(m_dbf.RecordLength(), ' ');
    m_bufRec = 0;
    BindMembers();
    if (!Rewind(kNatural, false)) {
        Close();
        return false;
    }
    return true;
}

void CTableCore::Close() {
    if (m_dbf.IsOpen()) {
        Cancel();
        if (m_openLock) m_dbf.File().Unlock(kOpenModeByte, 1);
    }
    m_openLock = false;
    m_cdx.Close();
    m_fpt.Close();
    m_dbf.Close();
    m_tags.clear();
    m_filter.Clear();
    m_memoRead.clear();
    m_memoNew.clear();
    m_recno = 0;
    m_eof = m_bof = true;
    m_bufRec = 0;
    m_editMode = EditMode::None;
    UnbindMembers();
}

bool CTableCore::Create(const std::string& given, unsigned mode, const std::string& stru) {
    Close();
    std::vector<FieldSpec> fields;
    std::string why;
    int code = 0;
    if (!ParseFieldSpec(stru, fields, why)) return Fail(FOXERR_FIELD, why);
    std::string p = TablePath(given.empty() ? m_owner.DeclaredName() : given);
    // A table that somebody has open is not replaced.
    if (FileExists(p)) {
        CFoxFile probe;
        if (probe.Open(p, true)) {
            if (probe.TryLock(kOpenModeByte, 1, true) != LockResult::Ok || probe.ShareLock(true) != LockResult::Ok)
                return Fail(FOXERR_IN_USE, "file is in use elsewhere: " + p);
        }
    }
    uint8_t mark = (mode & UM_CP866) || DefaultCodePage() == CodePage::Cp866 ? kCpMark866 : kCpMark1251;
    if (!CDbfFile::Create(p, fields, mark, code, why)) return Fail(code, why);
    std::string fpt = Sibling(p, ".fpt"), cdx = Sibling(p, ".cdx");
    bool memo = false;
    for (const FieldSpec& f : fields) memo = memo || f.type == 'M';
    std::error_code ec;
    if (memo) {
        if (!CFptFile::Create(fpt, code, why)) return Fail(code, why);
    } else if (FileExists(fpt)) {
        std::filesystem::remove(fpt, ec);
    }
    if (FileExists(cdx)) std::filesystem::remove(cdx, ec);
    return true;
}

// ------------------------------------------------------------------ records

bool CTableCore::RefreshCount() {
    if (!m_shared) return true;
    int code = 0;
    std::string why;
    // With an index, its lock guards the count: appenders write the count while
    // they hold it exclusively. Without one, the count's own read guard does.
    if (m_cdx.IsOpen()) {
        if (!IndexBegin(false)) return false;
        bool ok = m_dbf.RefreshCount(false, code, why);
        IndexEnd(false);
        return ok ? true : Fail(code, why);
    }
    if (!m_dbf.RefreshCount(true, code, why)) return Fail(code, why);
    return true;
}

bool CTableCore::LoadRecord(uint32_t rec) {
    assert(rec >= 1);
    if (rec > m_dbf.Count() && (!RefreshCount() || rec > m_dbf.Count()))
        return Fail(FOXERR_RANGE, txt::Format("record %u is out of range", rec));
    if (!m_dbf.ReadRecord(rec, m_buf.data(), m_shared)) return Fail(FOXERR_READ, "cannot read the table file");
    m_bufRec = rec;
    m_memoRead.clear();
    return true;
}

bool CTableCore::CurrentRecord() {
    if (m_editMode != EditMode::None) return true;
    if (m_eof) {
        if (m_bufRec != 0) LoadBlank();
        return true;
    }
    return m_bufRec == m_recno || LoadRecord(m_recno);
}

void CTableCore::LoadBlank() {
    BlankRecord(m_dbf.Fields(), m_buf.data(), m_buf.size());
    m_bufRec = 0;
    m_memoRead.clear();
}

int CTableCore::Visible(uint32_t rec) {
    if (rec == 0) return 0;
    if (rec > m_dbf.Count()) {
        if (!RefreshCount()) return -1;
        if (rec > m_dbf.Count()) return 0;  // appended elsewhere and not yet counted
    }
    if (!m_filter.IsCompiled()) {
        // Nothing needs the record but, with deleted records hidden, its flag:
        // the order steps on the index alone and the record is read when used,
        // fresh (a copy read earlier may have been changed since).
        if (m_bufRec == rec) m_bufRec = 0;
        if (!(m_mode & UM_DELE)) return 1;
        bool deleted = false;
        if (!m_dbf.ReadDeleteFlag(rec, deleted)) return Fail(FOXERR_READ, "cannot read the table file"), -1;
        return deleted ? 0 : 1;
    }
    if (!LoadRecord(rec)) return -1;
    if ((m_mode & UM_DELE) && m_buf[0] == '*') return 0;
    {
        XVal v;
        int code = 0;
        std::string why;
        if (!m_filter.Evaluate(*this, v, code, why)) return Fail(code, why), -1;
        if (!v.b) return 0;
    }
    return 1;
}

long CTableCore::CurrentRecNo() const {
    if (!IsOpen()) return 0;
    if (m_editMode == EditMode::Append) return static_cast<long>(m_dbf.Count()) + 1;
    return static_cast<long>(m_recno);
}

bool CTableCore::RecCount(long& n) {
    if (!RefreshCount()) return false;
    n = static_cast<long>(m_dbf.Count());
    return true;
}

void CTableCore::Position(uint32_t rec) {
    m_recno = rec;
    m_eof = m_bof = false;
    m_natPos = rec;
}

void CTableCore::PositionEof() {
    m_recno = m_dbf.Count() + 1;
    m_eof = true;
    m_bof = false;
    LoadBlank();
}

// ------------------------------------------------------------------ orders

bool CTableCore::IndexBegin(bool write) {
    int code = 0;
    std::string why;
    bool ok = write ? m_cdx.BeginWrite(code, why) : m_cdx.BeginRead(code, why);
    return ok ? true : Fail(code, why);
}

bool CTableCore::BeginMarkedWrite() {
    if (!IndexBegin(true)) return false;
    int code = 0;
    std::string why;
    if (m_cdx.MarkWriting(code, why)) return true;
    m_cdx.AbortWrite();
    return Fail(code, why);
}

bool CTableCore::IndexEnd(bool write) {
    if (!write) {
        m_cdx.EndRead();
        return true;
    }
    int code = 0;
    std::string why;
    return m_cdx.EndWrite(code, why) ? true : Fail(code, why);
}

namespace {
// Holds the index shared for one positioning call (and so the record count steady).
class CReadScope {
public:
    CReadScope(CTableCore& t, CCdxFile& cdx, int slot, bool& ok) : m_cdx(cdx) {
        ok = true;
        (void)slot;  // the natural order needs it too: the lock also guards the record count
        if (!cdx.IsOpen()) return;
        int code = 0;
        std::string why;
        if (!cdx.BeginRead(code, why)) {
            t.Fail(code, why);
            ok = false;
            return;
        }
        m_active = true;
    }
    ~CReadScope() {
        if (m_active) m_cdx.EndRead();
    }

private:
    CCdxFile& m_cdx;
    bool m_active = false;
};
}  // namespace

bool CTableCore::Shows(int slot, bool& shown) {
    shown = false;
    if (m_editMode == EditMode::None) {
        if (m_eof || m_recno == 0) return true;
        if (m_bufRec != m_recno && !LoadRecord(m_recno)) return false;
    }
    if ((m_mode & UM_DELE) && m_buf[0] == '*') return true;
    auto holds = [this](CExpr& e, bool& result) {
        result = true;
        if (!e.IsCompiled()) return true;
        XVal v;
        int code = 0;
        std::string why;
        if (!e.Evaluate(*this, v, code, why)) return Fail(code, why);
        result = v.b;
        return true;
    };
    bool pass = true;
    if (!holds(m_filter, pass)) return false;
    if (pass && slot >= 0 && static_cast<size_t>(slot) < m_tags.size() &&
        !holds(m_tags[static_cast<size_t>(slot)].forExpr, pass))
        return false;
    shown = pass;
    return true;
}

bool CTableCore::TagDescending(int slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < m_tags.size() && m_tags[static_cast<size_t>(slot)].hdr.descending;
}

bool CTableCore::RecordKey(TagState& t, const uint8_t* rec, uint32_t recno, bool& in, std::string& key) {
    CEvalRecord ctx(*this, rec, recno);
    int code = 0;
    std::string why;
    in = true;
    if (t.forExpr.IsCompiled()) {
        XVal f;
        if (!t.forExpr.Evaluate(ctx, f, code, why)) return Fail(code, why);
        in = f.b;
    }
    XVal v;
    if (!t.key.Evaluate(ctx, v, code, why)) return Fail(code, why);
    if (!MakeKey(v, t.keyType, t.hdr.keyLen, t.collation, m_page, key))
        return Fail(FOXERR_KEY, "tag \"" + t.hdr.name + "\": key of the wrong type");
    return true;
}

bool CTableCore::OrdFirst(int slot, bool last, uint32_t& rec) {
    rec = 0;
    if (slot == kNatural) {
        uint32_t n = m_dbf.Count();
        m_natPos = n == 0 ? 0 : (last ? n : 1);
        rec = m_natPos;
        return true;
    }
    TagState& t = m_tags[static_cast<size_t>(slot)];
    int code = 0;
    std::string why;
    if (!TagEdge(t, last, code, why)) return Fail(code, why);
    rec = t.Placed(m_cdx.Version());
    return true;
}

bool CTableCore::TagEdge(TagState& t, bool last, int& code, std::string& why) {
    CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
    if (!t.scoped) return last ? tree.Last(t.cur, code, why) : tree.First(t.cur, code, why);
    return last ? tree.UpperBound(t.scopeHi, 0xFFFFFFFFu, t.cur, code, why)
                : tree.LowerBound(t.scopeLo, 0, t.cur, code, why);
}

bool CTableCore::InScope(const TagState& t) const {
    if (!t.scoped || !t.cur.valid) return true;
    const std::string_view k = t.cur.Key();
    return k.compare(t.scopeLo) >= 0 && k.compare(t.scopeHi) <= 0;
}

bool CTableCore::ScopeFractions(TagState& t, double& lo, double& hi) {
    lo = 0;
    hi = 1;
    if (!t.scoped) return true;
    CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
    CdxCursor first, lastEntry;
    int code = 0;
    std::string why;
    if (!tree.LowerBound(t.scopeLo, 0, first, code, why) ||
        !tree.UpperBound(t.scopeHi, 0xFFFFFFFFu, lastEntry, code, why))
        return Fail(code, why);
    if (first.valid && !tree.Fraction(first, lo, code, why)) return Fail(code, why);
    if (lastEntry.valid && !tree.Fraction(lastEntry, hi, code, why)) return Fail(code, why);
    return true;
}

bool CTableCore::SetScope(int slot, const CFoxValue* low, const CFoxValue* high) {
    if (slot < 0 || static_cast<size_t>(slot) >= m_tags.size()) return Fail(FOXERR_NO_TAG, "a scope needs a tag order");
    TagState& t = m_tags[static_cast<size_t>(slot)];
    t.synced = false;
    if (!low || !high) {
        t.scoped = false;
        return true;
    }
    std::string lo, hi;
    bool loText = false, hiText = false;
    if (!KeyFromValue(t, *low, lo, loText) || !KeyFromValue(t, *high, hi, hiText)) return false;
    // A text bound is a prefix: the low one takes every key it begins, the high one too.
    const size_t keyLen = static_cast<size_t>(t.hdr.keyLen);
    if (loText) lo.resize(keyLen, '\0');
    if (hiText) hi.resize(keyLen, '\xFF');
    t.scopeLo = std::move(lo);
    t.scopeHi = std::move(hi);
    t.scoped = true;
    return true;
}

bool CTableCore::OrdSync(int slot) {
    if (slot == kNatural) {
        m_natPos = m_recno;
        return true;
    }
    TagState& t = m_tags[static_cast<size_t>(slot)];
    if (t.synced && t.rec == m_recno && t.version == m_cdx.Version() && !t.cur.path.empty()) return true;
    if (m_bufRec != m_recno || m_editMode != EditMode::None) {
        if (!LoadRecord(m_recno)) return false;
    }
    bool in;
    std::string key;
    if (!RecordKey(t, m_buf.data(), m_recno, in, key)) return false;
    CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
    int code = 0;
    std::string why;
    if (!tree.LowerBound(key, m_recno, t.cur, code, why)) return Fail(code, why);
    t.exact = t.cur.valid && t.cur.Rec() == m_recno && t.cur.Key() == key;
    t.rec = m_recno;
    t.version = m_cdx.Version();
    t.synced = true;
    return true;
}

bool CTableCore::OrdStep(int slot, int dir, uint32_t& rec) {
    rec = 0;
    if (slot == kNatural) {
        if (dir > 0) {
            if (m_natPos >= m_dbf.Count() && !RefreshCount()) return false;
            if (m_natPos >= m_dbf.Count()) {
                m_natPos = m_dbf.Count() + 1;
                return true;
            }
            rec = ++m_natPos;
        } else {
            if (m_natPos <= 1) {
                m_natPos = 0;
                return true;
            }
            if (m_natPos > m_dbf.Count() + 1) m_natPos = m_dbf.Count() + 1;
            rec = --m_natPos;
        }
        return true;
    }
    TagState& t = m_tags[static_cast<size_t>(slot)];
    CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
    int code = 0;
    std::string why;
    if (!t.exact && dir > 0) {
        // The cursor already stands on the first entry after the record.
    } else if (!t.cur.valid && t.cur.path.empty()) {
        if (!TagEdge(t, dir < 0, code, why)) return Fail(code, why);
    } else if (!t.cur.valid && dir < 0 && t.cur.Index() >= static_cast<int>(t.cur.leaf.Count())) {
        if (!TagEdge(t, true, code, why)) return Fail(code, why);
    } else {
        if (!tree.Step(t.cur, dir, code, why)) return Fail(code, why);
    }
    t.exact = true;
    t.rec = t.cur.valid ? t.cur.Rec() : 0;
    rec = t.rec;
    return true;
}

bool CTableCore::Settle(int slot, int dir, uint32_t& rec) {
    for (;;) {
        // Leaving a tag's scope ends the order, without reading what lies beyond.
        if (rec != 0 && slot != kNatural && !InScope(m_tags[static_cast<size_t>(slot)])) rec = 0;
        int v = Visible(rec);
        if (v < 0) return false;
        if (v > 0 || rec == 0) return true;
        if (!OrdStep(slot, dir, rec)) return false;
    }
}

bool CTableCore::Rewind(int slot, bool desc) {
    Cancel();
    bool ok;
    CReadScope scope(*this, m_cdx, slot, ok);
    if (!ok || !RefreshCount()) return false;
    uint32_t rec;
    int dir = desc ? -1 : 1;
    if (!OrdFirst(slot, desc, rec) || !Settle(slot, dir, rec)) return false;
    if (rec == 0) {
        PositionEof();
        m_bof = true;
    } else {
        Position(rec);
    }
    return true;
}

// The last record of an order is the first one of the order walked the other way.
bool CTableCore::Unwind(int slot, bool desc) { return Rewind(slot, !desc); }

bool CTableCore::Goto(int slot, long recno) {
    Cancel();
    bool ok;
    CReadScope scope(*this, m_cdx, slot, ok);
    if (!ok || !RefreshCount()) return false;
    if (recno < 1 || static_cast<uint32_t>(recno) > m_dbf.Count())
        return Fail(FOXERR_RANGE, txt::Format("record %ld is out of range (1..%u)", recno, m_dbf.Count()));
    if (!LoadRecord(static_cast<uint32_t>(recno))) return false;
    Position(static_cast<uint32_t>(recno));
    (void)slot;
    return true;
}

bool CTableCore::Skip(int slot, bool desc, long n, bool& onRecord) {
    Cancel();
    onRecord = false;
    if (n == 0) {
        if (!m_eof && !LoadRecord(m_recno)) return false;
        onRecord = !m_eof;
        return true;
    }
    if (m_eof) {
        if (n > 0) return true;
        if (!Unwind(slot, desc)) return false;
        if (m_eof) return true;
        ++n;
        if (n == 0) {
            onRecord = true;
            return true;
        }
    }
    bool ok;
    CReadScope scope(*this, m_cdx, slot, ok);
    if (!ok) return false;
    if (!OrdSync(slot)) return false;
    int odir = desc ? -1 : 1;
    int dir = n > 0 ? odir : -odir;
    long steps = n > 0 ? n : -n;
    uint32_t lastGood = m_recno;
    for (long i = 0; i < steps; ++i) {
        uint32_t rec;
        if (!OrdStep(slot, dir, rec) || !Settle(slot, dir, rec)) return false;
        if (rec == 0) {
            if (n > 0) {
                PositionEof();
            } else {
                Position(lastGood);
                m_bof = true;
                if (slot != kNatural) m_tags[static_cast<size_t>(slot)].synced = false;
            }
            return true;
        }
        lastGood = rec;
        Position(rec);
    }
    onRecord = true;
    return true;
}

bool CTableCore::Percent(int slot, bool desc, double& pct) {
    pct = 0;
    bool ok;
    CReadScope scope(*this, m_cdx, slot, ok);
    if (!ok || !RefreshCount()) return false;
    if (m_dbf.Count() == 0) return true;
    if (m_eof) {
        pct = 100;
        return true;
    }
    double f = 0;
    if (slot == kNatural) {
        uint32_t n = m_dbf.Count();
        f = n <= 1 ? 0 : static_cast<double>(m_recno - 1) / static_cast<double>(n - 1);
    } else {
        if (!OrdSync(slot)) return false;
        TagState& t = m_tags[static_cast<size_t>(slot)];
        CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
        int code = 0;
        std::string why;
        if (!t.cur.valid) {
            f = 1;
        } else if (!tree.Fraction(t.cur, f, code, why)) {
            return Fail(code, why);
        }
        double lo, hi;
        if (!ScopeFractions(t, lo, hi)) return false;
        if (t.scoped) f = hi > lo ? std::max(0.0, std::min(1.0, (f - lo) / (hi - lo))) : (t.cur.valid ? 0 : 1);
    }
    pct = (desc ? 1 - f : f) * 100.0;
    return true;
}

bool CTableCore::KeyFromValue(const TagState& t, const CFoxValue& v, std::string& text, bool& isText) {
    isText = false;
    XVal x;
    switch (t.keyType) {
        case 'C': {
            std::string s;
            if (v.Type() == 'C') s = v.GetText();
            else if (v.Type() == 'N' || v.Type() == 'L' || v.Type() == 'D' || v.Type() == 'T') s = v.Display();
            text = Collate(cp::FromUtf8(m_page, s), t.collation, m_page);
            if (text.size() > static_cast<size_t>(t.hdr.keyLen)) text.resize(static_cast<size_t>(t.hdr.keyLen));
            isText = true;
            return true;
        }
        case 'N': {
            double n = v.Type() == 'N' ? v.GetNumber() : v.Type() == 'C' ? txt::Atof(v.GetText()) : v.GetLogical() ? 1 : 0;
            text = NumberKey(n);
            return true;
        }
        case 'D':
        case 'T': {
            int64_t jms = 0;
            if (v.Type() == 'D' || v.Type() == 'T') jms = v.GetJms();
            else if (v.Type() == 'N') jms = v.GetNumber() > 0 ? JmsFromTime(static_cast<std::time_t>(v.GetNumber())) : 0;
            else if (v.Type() == 'C' && !ParseDateTime(v.GetText(), jms))
                return Fail(FOXERR_TYPE, "\"" + v.GetText() + "\" is not a date");
            if (t.keyType == 'D') jms -= jms % kMsPerDay;
            text = DateKey(jms, t.keyType == 'T');
            return true;
        }
        case 'L': {
            bool b = v.Type() == 'L' ? v.GetLogical() : v.Type() == 'N' ? v.GetNumber() != 0 : v.GetText() == "T";
            text = b ? "T" : "F";
            return true;
        }
        default: return Fail(FOXERR_KEY, "tag has a key of unknown type");
    }
}

bool CTableCore::SeekTag(TagState& t, int slot, bool desc, const std::string& rel, const CFoxValue& value,
                         bool& found) {
    found = false;
    std::string s;
    bool isText;
    if (!KeyFromValue(t, value, s, isText)) return false;
    const size_t keyLen = static_cast<size_t>(t.hdr.keyLen);
    std::string full = s;  // the whole key ("==")
    if (isText) full.resize(keyLen, ' ');
    std::string low = s, high = s;
    low.resize(keyLen, '\0');
    high.resize(keyLen, '\xFF');
    const size_t plen = isText ? s.size() : keyLen;
    // Plans in the stored (ascending) order.
    enum Start { LowBound, HighBoundAfter, UpBound, LowBoundBefore, FullLow, FullUp };
    Start start;
    int dir;
    int match = 0;  // 1 prefix, 2 whole key
    std::string r = rel;
    if (desc) {
        if (r == ">=") r = "<=";
        else if (r == ">") r = "<";
        else if (r == "<=") r = ">=";
        else if (r == "<") r = ">";
    }
    if (r == "=") {
        start = desc ? UpBound : LowBound;
        dir = desc ? -1 : 1;
        match = 1;
    } else if (r == "==") {
        start = desc ? FullUp : FullLow;
        dir = desc ? -1 : 1;
        match = 2;
    } else if (r == ">=") {
        start = LowBound;
        dir = 1;
    } else if (r == ">") {
        start = HighBoundAfter;
        dir = 1;
    } else if (r == "<=") {
        start = UpBound;
        dir = -1;
    } else if (r == "<") {
        start = LowBoundBefore;
        dir = -1;
    } else {
        return Fail(FOXERR_SYNTAX, "unknown seek relation \"" + rel + "\"");
    }
    CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
    int code = 0;
    std::string why;
    bool ok = true;
    switch (start) {
        case LowBound: ok = tree.LowerBound(low, 0, t.cur, code, why); break;
        case FullLow: ok = tree.LowerBound(full, 0, t.cur, code, why); break;
        case UpBound: ok = tree.UpperBound(high, 0xFFFFFFFFu, t.cur, code, why); break;
        case FullUp: ok = tree.UpperBound(full, 0xFFFFFFFFu, t.cur, code, why); break;
        case HighBoundAfter:
            ok = tree.LowerBound(high, 0xFFFFFFFFu, t.cur, code, why);
            while (ok && t.cur.valid && t.cur.Key().compare(0, plen, s, 0, plen) == 0) ok = tree.Step(t.cur, 1, code, why);
            break;
        case LowBoundBefore:
            ok = tree.LowerBound(low, 0, t.cur, code, why);
            if (ok) ok = t.cur.valid ? tree.Step(t.cur, -1, code, why) : tree.Last(t.cur, code, why);
            break;
    }
    if (!ok) return Fail(code, why);
    uint32_t rec = t.Placed(m_cdx.Version());
    auto matches = [&]() {
        if (!t.cur.valid) return false;
        if (match == 1) return t.cur.Key().compare(0, plen, s, 0, plen) == 0;
        if (match == 2) return t.cur.Key() == full;
        return true;
    };
    for (;;) {
        if (rec == 0 || (match && !matches()) || !InScope(t)) {
            rec = 0;
            break;
        }
        int v = Visible(rec);
        if (v < 0) return false;
        if (v > 0) break;
        if (!OrdStep(slot, dir, rec)) return false;
    }
    if (rec == 0) {
        PositionEof();
        t.synced = false;
        return true;
    }
    Position(rec);
    found = true;
    return true;
}

bool CTableCore::Seek(int slot, bool desc, const std::string& rel, const CFoxValue& key, bool& found) {
    Cancel();
    found = false;
    bool ok;
    CReadScope scope(*this, m_cdx, slot, ok);
    if (!ok || !RefreshCount()) return false;
    if (rel == "%") {
        double p = key.Type() == 'N' ? key.GetNumber() : txt::Atof(key.GetText());
        double f = std::max(0.0, std::min(100.0, p)) / 100.0;
        if (desc) f = 1 - f;
        uint32_t rec = 0;
        int odir = desc ? -1 : 1;
        auto seekFraction = [&](uint32_t& r) -> bool {
            if (slot == kNatural) {
                uint32_t n = m_dbf.Count();
                m_natPos = n == 0 ? 0 : 1 + static_cast<uint32_t>(std::llround(f * (n - 1)));
                r = m_natPos;
                return true;
            }
            TagState& t = m_tags[static_cast<size_t>(slot)];
            CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
            int code = 0;
            std::string why;
            double lo, hi;
            if (!ScopeFractions(t, lo, hi)) return false;
            if (!tree.SeekFraction(lo + f * (hi - lo), t.cur, code, why)) return Fail(code, why);
            // The fraction of the tree's shape may land just outside the scope.
            if (t.scoped && t.cur.valid && t.cur.Key().compare(t.scopeLo) < 0 && !TagEdge(t, false, code, why))
                return Fail(code, why);
            if (t.scoped && t.cur.valid && t.cur.Key().compare(t.scopeHi) > 0 && !TagEdge(t, true, code, why))
                return Fail(code, why);
            r = t.Placed(m_cdx.Version());
            return true;
        };
        if (!seekFraction(rec) || !Settle(slot, odir, rec)) return false;
        if (rec == 0) {  // nothing shown after that point: the nearest record before it
            if (!seekFraction(rec) || !Settle(slot, -odir, rec)) return false;
        }
        if (rec == 0) {
            PositionEof();
            if (m_dbf.Count() == 0) m_bof = true;
            return true;
        }
        Position(rec);
        found = true;
        return true;
    }
    if (slot == kNatural) return Fail(FOXERR_NO_TAG, "seek needs a tag order");
    return SeekTag(m_tags[static_cast<size_t>(slot)], slot, desc, rel, key, found);
}

bool CTableCore::KeyValue(int slot, CFoxValue& out) {
    if (slot == kNatural) {
        out = CFoxValue::Number(static_cast<double>(CurrentRecNo()));
        return true;
    }
    if (!CurrentRecord()) return false;
    TagState& t = m_tags[static_cast<size_t>(slot)];
    XVal v;
    int code = 0;
    std::string why;
    if (!t.key.Evaluate(*this, v, code, why)) return Fail(code, why);
    out = ToPublic(v, nullptr, m_page);
    return true;
}

bool CTableCore::Copy(int slot, bool desc, CFoxTable& target, long scope, const std::string& forExpr,
                      const std::string& whileExpr, long& copied) {
    copied = 0;
    CExpr fe, we;
    int code = 0;
    std::string why;
    if (!forExpr.empty() && !fe.Compile(forExpr, m_dbf.Fields(), m_page, code, why)) return Fail(code, why);
    if (!whileExpr.empty() && !we.Compile(whileExpr, m_dbf.Fields(), m_page, code, why)) return Fail(code, why);
    if ((fe.IsCompiled() && fe.Type() != 'L') || (we.IsCompiled() && we.Type() != 'L'))
        return Fail(FOXERR_TYPE, "FOR and WHILE conditions must be logical");
    CTableCore* dst = target.Core();
    if (!dst || !dst->IsOpen()) return Fail(FOXERR_NOT_OPEN, "target table is not open");
    if (scope == 0 && !Rewind(slot, desc)) return false;
    // Field pairs by name.
    std::vector<std::pair<int, int>> pairs;
    for (int i = 1; i <= dst->FieldCount(); ++i) {
        int j = FieldNo(dst->FieldInfo(i)->name);
        if (j > 0) pairs.push_back({i, j});
    }
    long left = scope;
    while (!m_eof && (scope == 0 || left-- > 0)) {
        if (!CurrentRecord()) return false;
        if (we.IsCompiled()) {
            XVal v;
            if (!we.Evaluate(*this, v, code, why)) return Fail(code, why);
            if (!v.b) break;
        }
        bool take = true;
        if (fe.IsCompiled()) {
            XVal v;
            if (!fe.Evaluate(*this, v, code, why)) return Fail(code, why);
            take = v.b;
        }
        if (take) {
            if (!dst->Blank()) return Fail(dst->m_code, dst->m_why);
            for (auto [di, si] : pairs) {
                const DbfField& sf = m_dbf.Fields()[static_cast<size_t>(si - 1)];
                XVal v;
                if (IsMemo(sf)) {
                    if (!Field(si - 1, v, code, why)) return Fail(code, why);
                } else {
                    DecodeField(sf, m_buf.data(), v);
                }
                if (!dst->SetField(di, v)) return Fail(dst->m_code, dst->m_why);
            }
            if (m_buf[0] == '*') dst->m_buf[0] = '*';
            if (!dst->Append()) return Fail(dst->m_code, dst->m_why);
            ++copied;
        }
        bool on;
        if (!Skip(slot, desc, 1, on)) return false;
    }
    return true;
}

// ------------------------------------------------------------------ fields

int CTableCore::FieldNo(const std::string& name) const {
    for (size_t i = 0; i < m_dbf.Fields().size(); ++i)
        if (txt::EqualsNoCase(m_dbf.Fields()[i].name, name)) return static_cast<int>(i) + 1;
    return 0;
}

const DbfField* CTableCore::FieldInfo(int fieldNo) const {
    if (!IsOpen() || fieldNo < 1 || fieldNo > FieldCount()) return nullptr;
    return &m_dbf.Fields()[static_cast<size_t>(fieldNo - 1)];
}

bool CTableCore::Field(int index, XVal& out, int& code, std::string& why) {
    const DbfField& f = m_dbf.Fields()[static_cast<size_t>(index)];
    if (!IsMemo(f)) {
        DecodeField(f, m_buf.data(), out);
        return true;
    }
    auto pending = m_memoNew.find(index);
    if (pending != m_memoNew.end()) {
        out = XVal::Str(pending->second);
        return true;
    }
    auto cached = m_memoRead.find(index);
    if (cached == m_memoRead.end()) {
        std::string text;
        if (m_fpt.IsOpen() && !m_fpt.Read(MemoBlock(f, m_buf.data()), text, code, why)) return false;
        cached = m_memoRead.emplace(index, std::move(text)).first;
    }
    out = XVal::Str(cached->second);
    return true;
}

bool CTableCore::Deleted() { return !m_buf.empty() && m_buf[0] == '*'; }

long CTableCore::RecNo() { return static_cast<long>(m_bufRec); }

bool CTableCore::GetField(int fieldNo, CFoxValue& out) {
    const DbfField* f = FieldInfo(fieldNo);
    if (!f) {
        out = CFoxValue();
        return true;
    }
    if (!CurrentRecord()) return false;
    XVal v;
    int code = 0;
    std::string why;
    if (!Field(fieldNo - 1, v, code, why)) return Fail(code, why);
    if (v.type == 'C' && !IsMemo(*f)) {
        size_t e = v.s.find_last_not_of(' ');
        v.s.resize(e == std::string::npos ? 0 : e + 1);
    }
    out = ToPublic(v, f, m_page);
    return true;
}

bool CTableCore::GetFieldText(int fieldNo, std::string& out) {
    out.clear();
    const DbfField* f = FieldInfo(fieldNo);
    if (!f) return true;
    if (!CurrentRecord()) return false;
    out = cp::ToUtf8(m_page, std::string(reinterpret_cast<const char*>(m_buf.data()) + f->offset, f->width));
    return true;
}

bool CTableCore::SetField(int fieldNo, const XVal& v) {
    const DbfField* f = FieldInfo(fieldNo);
    if (!f) return true;  // a field the file lacks takes no value
    if (!CurrentRecord()) return false;
    if (IsMemo(*f)) {
        XVal t = v;
        if (t.type != 'C') {
            int code = 0;
            std::string why;
            DbfField tmp;
            tmp.type = 'C';
            tmp.width = 64;
            std::vector<uint8_t> b(65, ' ');
            if (!EncodeField(tmp, v, b.data(), code, why)) return Fail(code, why);
            t = XVal::Str(txt::TrimRight(std::string(b.begin() + 1, b.end())));
        }
        m_memoNew[fieldNo - 1] = t.s;
        return true;
    }
    int code = 0;
    std::string why;
    if (!EncodeField(*f, v, m_buf.data(), code, why)) return Fail(code, why);
    return true;
}

bool CTableCore::SetFieldText(int fieldNo, const std::string& utf8) {
    return SetField(fieldNo, XVal::Str(cp::FromUtf8(m_page, utf8)));
}

// ------------------------------------------------------------------ writing

bool CTableCore::CheckWritable() {
    if (!IsOpen()) return Fail(FOXERR_NOT_OPEN, "table is not open");
    if (!(m_mode & UM_RDWR)) return Fail(FOXERR_READ_ONLY, "table is open read-only");
    for (const TagState& t : m_tags)
        if (!t.usable) return Fail(FOXERR_BAD_INDEX, t.whyNot + "; the index cannot be kept up to date");
    return true;
}

bool CTableCore::LockRecord(uint32_t rec, int waitMs) {
    if (!m_shared) return true;
    if (waitMs < 0) waitMs = LockTimeoutMs();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const LockResult r = m_dbf.File().LockWithin(kLockBase - rec, 1, true, deadline, 5);
    if (r == LockResult::Failed) return Fail(FOXERR_LOCKED, "cannot lock the record");
    if (r == LockResult::Busy) return Fail(FOXERR_LOCKED, txt::Format("record %u is locked by another user", rec));
    m_lockedRec = rec;
    return true;
}

void CTableCore::UnlockRecord() {
    if (m_lockedRec) m_dbf.File().Unlock(kLockBase - m_lockedRec, 1);
    m_lockedRec = 0;
}

void CTableCore::Cancel() {
    if (m_editMode == EditMode::None) return;
    if (m_editMode == EditMode::Edit) UnlockRecord();
    m_editMode = EditMode::None;
    m_memoNew.clear();
    m_bufRec = 0;  // the buffer may hold assignments: read the record again when it is used
    if (m_eof) LoadBlank();
}

bool CTableCore::Edit(int wait) {
    if (!CheckWritable()) return false;
    if (m_editMode == EditMode::Edit && m_lockedRec == m_recno) return true;
    Cancel();
    if (m_eof || m_recno == 0) return Fail(FOXERR_RANGE, "no current record");
    if (!LockRecord(m_recno, wait)) return false;
    // The record as it is now on disk: its keys are the ones the index holds.
    if (!LoadRecord(m_recno)) {
        UnlockRecord();
        return false;
    }
    m_orig = m_buf;
    m_memoNew.clear();
    m_editMode = EditMode::Edit;
    return true;
}

bool CTableCore::WriteMemos() {
    for (auto& [index, text] : m_memoNew) {
        const DbfField& f = m_dbf.Fields()[static_cast<size_t>(index)];
        uint32_t block = 0;
        int code = 0;
        std::string why;
        if (!m_fpt.IsOpen()) return Fail(FOXERR_BAD_MEMO, "memo file is not open");
        if (!m_fpt.Write(text, block, code, why)) return Fail(code, why);
        SetMemoBlock(f, m_buf.data(), block);
    }
    return true;
}

bool CTableCore::Write() {
    if (!CheckWritable()) return false;
    if (m_editMode != EditMode::Edit) return Fail(FOXERR_NOT_LOCKED, "record is not locked for editing (Edit first)");
    assert(!m_shared || m_lockedRec == m_recno);  // a record is written only under its lock
    {
        // A file another program cut below its count takes nothing (the record
        // written would bring the cut records back as zeros).
        int code = 0;
        std::string why;
        if (!m_dbf.HoldsRecords(std::max(m_dbf.Count(), m_recno), code, why)) return Fail(code, why);
    }
    if (!WriteMemos()) return false;
    struct Change {
        size_t tag;
        bool oldIn, newIn;
        std::string oldKey, newKey;
    };
    std::vector<Change> changes;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        Change c{i, false, false, {}, {}};
        if (!RecordKey(m_tags[i], m_orig.data(), m_recno, c.oldIn, c.oldKey) ||
            !RecordKey(m_tags[i], m_buf.data(), m_recno, c.newIn, c.newKey))
            return false;
        if (c.oldIn != c.newIn || c.oldKey != c.newKey) changes.push_back(std::move(c));
    }
    if (changes.empty()) {
        if (!m_dbf.WriteRecord(m_recno, m_buf.data(), false, m_shared))
            return Fail(FOXERR_WRITE, "cannot write the table file");
    } else {
        // Record, then keys, all under the index lock and inside the index's mark
        // of a write in progress: a kill between them leaves the mark, and the
        // next opener makes the tags follow the record.
        if (!BeginMarkedWrite()) return false;
        // The write given up: the record goes back to what the tags held for it
        // before, and the mark goes with the write when nothing of the index
        // was stored and the record is back; otherwise it stays for the repair.
        const auto putBack = [&](int code, const std::string& why) {
            if (!m_dbf.WriteRecord(m_recno, m_orig.data(), false, m_shared)) m_cdx.KeepMark();
            m_cdx.AbortWrite();
            return Fail(code, why);
        };
        if (!m_dbf.WriteRecord(m_recno, m_buf.data(), false, m_shared))
            return putBack(FOXERR_WRITE, "cannot write the table file");
        for (Change& c : changes) {
            TagState& t = m_tags[c.tag];
            CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
            int code = 0;
            std::string why;
            bool found = false;
            bool ok = !c.oldIn || tree.Remove(c.oldKey, m_recno, found, code, why);
            if (ok && c.oldIn && !found) ok = RemoveStrayKey(t, tree, m_recno, c.oldKey, code, why);
            if (!ok || (c.newIn && !tree.Insert(c.newKey, m_recno, code, why))) return putBack(code, why);
        }
        // The keys are stored while the record can still be put back: a store
        // refused leaves the record as it was (the mark stays for the repair
        // of what the keys got of the change).
        {
            int code = 0;
            std::string why;
            if (!m_cdx.Store(code, why)) return putBack(code, why);
        }
        if (!IndexEnd(true)) return false;
    }
    UnlockRecord();
    m_editMode = EditMode::None;
    m_memoNew.clear();
    m_memoRead.clear();
    m_bufRec = m_recno;
    return true;
}

namespace {
// A key as the log shows it: text keys as text, the others in hex.
std::string ShowKey(const TagState& t, std::string_view key, CodePage page) {
    if (t.keyType == 'C' && t.collation == Collation::Machine)
        return "\"" + txt::TrimRight(cp::ToUtf8(page, std::string(key))) + "\"";
    std::string hex;
    for (unsigned char c : key) hex += txt::Format("%02X", c);
    return hex;
}
}  // namespace

// The record's key was not where the key computed from the record puts it:
// another program made it differently. The record's entry is found by its
// record number and removed, so the tag does not keep a key the record no
// longer has; the log says so.
bool CTableCore::RemoveStrayKey(TagState& t, CCdxTree& tree, uint32_t rec, const std::string& expected, int& code,
                                std::string& why) {
    CdxCursor cur;
    if (!tree.First(cur, code, why)) return false;
    while (cur.valid && cur.Rec() != rec)
        if (!tree.Step(cur, 1, code, why)) return false;
    if (!cur.valid) return true;  // the tag held no key for the record
    std::string stray(cur.Key());
    bool found = false;
    if (!tree.Remove(stray, rec, found, code, why)) return false;
    Note(txt::Format("tag %s of %s held the key %s for record %u where %s was expected; the key was removed",
                     t.hdr.name.c_str(), m_path.c_str(), ShowKey(t, stray, m_page).c_str(), rec,
                     ShowKey(t, expected, m_page).c_str()));
    return true;
}

// Inside an append's write, before record `rec` (beyond the count) is
// written: a program that rebuilt the tags of a table an append had left cut
// off may have given the record it found there keys. They go, so that the
// number is not named twice: sought by the keys the record gives, and where a
// tag holds no such entry, by the record number (the keys may have been made
// another way).
bool CTableCore::RemoveKeysBeyond(uint32_t rec, int& code, std::string& why) {
    std::vector<uint8_t> old(m_dbf.RecordLength());
    if (!m_dbf.ReadRecords(rec, 1, old.data())) return true;  // not a whole record: nobody indexed it
    for (TagState& t : m_tags) {
        bool in = false;
        std::string key;
        if (!RecordKey(t, old.data(), rec, in, key)) {
            code = m_code;
            why = m_why;
            return false;
        }
        CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
        bool found = false;
        if (in && !tree.Remove(key, rec, found, code, why)) return false;
        if (found) {
            Note(txt::Format("tag %s of %s held a key of record %u, beyond the count; it was removed before the "
                             "number was taken again", t.hdr.name.c_str(), m_path.c_str(), rec));
            continue;
        }
        if (!RemoveStrayKey(t, tree, rec, key, code, why)) return false;
    }
    return true;
}

bool CTableCore::Blank() {
    if (!CheckWritable()) return false;
    Cancel();
    LoadBlank();
    m_memoNew.clear();
    m_editMode = EditMode::Append;
    return true;
}

bool CTableCore::Append() {
    if (!CheckWritable()) return false;
    if (m_editMode != EditMode::Append) return Fail(FOXERR_NOT_LOCKED, "no new record (Blank first)");
    // The header lock makes appends of all openers one after another.
    if (m_shared) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockTimeoutMs());
        const LockResult r = m_dbf.File().LockWithin(kLockBase, 1, true, deadline, 2);
        if (r == LockResult::Failed) return Fail(FOXERR_LOCKED, "cannot lock the table header");
        if (r == LockResult::Busy) return Fail(FOXERR_LOCKED, "table header is locked by another user");
        m_headerLocked = true;
    }
    auto unlock = [&] {
        if (m_headerLocked && m_lockedRec) {
            // The new record's byte and the header's, and nothing between them
            // (this object holds no other record lock while it appends), in one call.
            m_dbf.File().Unlock(kLockBase - m_lockedRec, static_cast<int64_t>(m_lockedRec) + 1);
            m_lockedRec = 0;
        } else {
            UnlockRecord();
            if (m_headerLocked) m_dbf.File().Unlock(kLockBase, 1);
        }
        m_headerLocked = false;
    };
    // Whether the file holds a record beyond the count (an append cut off,
    // of another program, or ours whose repair could not cut it).
    bool beyond = false;
    // Only holders of the header lock change the count, so it is read here
    // without the read guard. A file another program cut below its count takes
    // nothing: the new record would stand after a gap of zeros that every
    // opener then takes for records.
    {
        int code = 0;
        std::string why;
        if (!m_dbf.RefreshCount(false, code, why) || !m_dbf.HoldsRecords(m_dbf.Count(), code, why, &beyond)) {
            unlock();
            return Fail(code, why);
        }
    }
    uint32_t rec = m_dbf.Count() + 1;
    // The new record is locked as other xBase programs lock it when they append:
    // a table lock held elsewhere covers its byte and so holds the append back,
    // and their appends see ours in progress.
    if (!LockRecord(rec, -1)) {
        unlock();
        return false;
    }
    if (!WriteMemos()) {
        unlock();
        return false;
    }
    std::vector<std::pair<size_t, std::string>> keys;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        bool in;
        std::string key;
        if (!RecordKey(m_tags[i], m_buf.data(), rec, in, key)) {
            unlock();
            return false;
        }
        if (in) keys.push_back({i, std::move(key)});
    }
    if (!m_cdx.IsOpen()) {
        // The record, then the count: nobody reads a record beyond the count.
        if (!m_dbf.WriteRecord(rec, m_buf.data(), true, false)) {
            m_dbf.CutAfter(rec - 1);
            unlock();
            return Fail(FOXERR_WRITE, "cannot write the table file");
        }
        if (!m_dbf.WriteCount(rec, m_shared)) {
            unlock();
            return Fail(FOXERR_WRITE, "cannot write the table header");
        }
    } else {
        // Order of the writes: the index's mark of a write in progress, the
        // record (beyond the count, seen by nobody), its keys, the record count,
        // all under the index lock, which also guards the count for readers. A
        // kill anywhere in between leaves the mark, and the next opener takes
        // away whatever of the record and its keys got stored.
        auto fail = [&](int code, const std::string& why) {
            // Nothing of the record stays beyond the count; when no key was
            // stored either the mark goes with the write.
            if (!m_dbf.CutAfter(rec - 1)) m_cdx.KeepMark();
            m_cdx.AbortWrite();
            unlock();
            return Fail(code, why);
        };
        if (!BeginMarkedWrite()) {
            unlock();
            return false;
        }
        int code = 0;
        std::string why;
        if (beyond && !RemoveKeysBeyond(rec, code, why)) return fail(code, why);
        if (!m_dbf.WriteRecord(rec, m_buf.data(), true, false)) return fail(FOXERR_WRITE, "cannot write the table file");
        for (auto& [slot, key] : keys) {
            TagState& t = m_tags[slot];
            CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
            if (!tree.Insert(key, rec, code, why)) return fail(code, why);
        }
        // The keys are stored before the count, which goes last.
        if (!m_cdx.Store(code, why)) return fail(code, why);
        if (!m_dbf.WriteCount(rec, false)) return fail(FOXERR_WRITE, "cannot write the table header");
        if (!IndexEnd(true)) {
            unlock();
            return false;
        }
    }
    unlock();
    m_editMode = EditMode::None;
    m_memoNew.clear();
    m_memoRead.clear();
    m_bufRec = rec;
    Position(rec);
    return true;
}

bool CTableCore::Delete(bool on) {
    if (m_editMode == EditMode::None) return Fail(FOXERR_NOT_LOCKED, "record is not locked for editing (Edit first)");
    m_buf[0] = on ? '*' : ' ';
    return true;
}

bool CTableCore::IsDeleted(bool& deleted) {
    deleted = false;
    if (m_editMode == EditMode::None) {
        if (m_eof) return true;
        if (m_bufRec != m_recno && !LoadRecord(m_recno)) return false;
    }
    deleted = m_buf[0] == '*';
    return true;
}

bool CTableCore::SetFilter(const std::string& expr) {
    if (txt::Trim(expr).empty()) {
        m_filter.Clear();
        return true;
    }
    CExpr e;
    int code = 0;
    std::string why;
    if (!e.Compile(expr, m_dbf.Fields(), m_page, code, why)) return Fail(code, why);
    if (e.Type() != 'L') return Fail(FOXERR_TYPE, "filter is not a logical expression");
    m_filter.Compile(expr, m_dbf.Fields(), m_page, code, why);
    return true;
}

// ------------------------------------------------------------------ tags

int CTableCore::TagSlot(const std::string& name) const {
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (txt::EqualsNoCase(m_tags[i].hdr.name, name)) return static_cast<int>(i);
    return -1;
}

const TagState* CTableCore::Tag(int slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < m_tags.size() ? &m_tags[static_cast<size_t>(slot)] : nullptr;
}

bool CTableCore::BuildTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr,
                          bool descending, int keyLength, int& slot) {
    slot = -1;
    if (!IsOpen()) return Fail(FOXERR_NOT_OPEN, "table is not open");
    if (m_shared) return Fail(FOXERR_EXCLUSIVE, "building a tag needs the table open exclusively");
    if (!(m_mode & UM_RDWR)) return Fail(FOXERR_READ_ONLY, "table is open read-only");
    std::string tagName = txt::MakeUpper(txt::Trim(name));
    if (tagName.empty() || tagName.size() > 10) return Fail(FOXERR_KEY, "tag name must have 1 to 10 characters");
    Cancel();
    TagState t;
    int code = 0;
    std::string why;
    if (!t.key.Compile(keyExpr, m_dbf.Fields(), m_page, code, why)) return Fail(code, why);
    t.keyType = t.key.Type();
    if (!txt::Trim(forExpr).empty()) {
        if (!t.forExpr.Compile(forExpr, m_dbf.Fields(), m_page, code, why)) return Fail(code, why);
        if (t.forExpr.Type() != 'L') return Fail(FOXERR_TYPE, "FOR condition is not logical");
    }
    // The key length: of the key's value on a blank record for text, fixed for the rest.
    int keyLen = t.keyType == 'L' ? 1 : 8;
    if (t.keyType == 'C') {
        std::vector<uint8_t> blank(m_dbf.RecordLength());
        BlankRecord(m_dbf.Fields(), blank.data(), blank.size());
        CEvalRecord ctx(*this, blank.data(), 0);
        XVal v;
        if (!t.key.Evaluate(ctx, v, code, why)) return Fail(code, why);
        keyLen = keyLength > 0 ? keyLength : static_cast<int>(v.s.size());
    }
    if (keyLen < 1 || keyLen > 240) return Fail(FOXERR_KEY, txt::Format("key length %d is not 1 to 240", keyLen));
    t.hdr.name = tagName;
    t.hdr.keyLen = keyLen;
    t.hdr.descending = descending;
    t.hdr.russian = DefaultCollation() == Collation::Russian && t.keyType == 'C';
    t.collation = t.hdr.russian ? Collation::Russian : Collation::Machine;
    t.hdr.keyExpr = cp::FromUtf8(m_page, keyExpr);
    t.hdr.forExpr = txt::Trim(forExpr).empty() ? std::string() : cp::FromUtf8(m_page, forExpr);
    t.usable = true;
    if (!m_cdx.IsOpen()) {
        std::string cdxPath = Sibling(m_path, ".cdx");
        if (!CCdxFile::Create(cdxPath, code, why)) return Fail(code, why);
        if (!m_cdx.Open(cdxPath, true, false, code, why)) return Fail(code, why);
        if (!ShareMark(m_cdx.File())) {
            m_cdx.Close();
            return false;
        }
        if (!m_dbf.WriteFlags(static_cast<uint8_t>(m_dbf.Flags() | kFlagCdx)))
            return Fail(FOXERR_WRITE, "cannot write the table header");
    }
    // The keys of every record (deleted ones too), in index order.
    std::vector<std::pair<std::string, uint32_t>> entries;
    if (!TagEntries(t, entries)) return false;
    if (!IndexBegin(true)) return false;
    int old = TagSlot(tagName);
    bool ok = true;
    if (old >= 0) {
        TagState& o = m_tags[static_cast<size_t>(old)];
        CCdxTree otree(m_cdx, o.hdr, TrailByte(o.keyType));
        ok = otree.FreeAll(code, why) && m_cdx.RemoveTag(o.hdr, code, why);
    }
    ok = ok && m_cdx.AddTag(t.hdr, code, why);
    if (ok) {
        CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
        ok = tree.Build(entries, code, why);
    }
    if (!ok) {
        m_cdx.AbortWrite();
        return Fail(code, why);
    }
    if (!IndexEnd(true)) return false;
    if (old >= 0) m_tags.erase(m_tags.begin() + old);
    m_tags.push_back(std::move(t));
    slot = static_cast<int>(m_tags.size()) - 1;
    BindMembers();
    return true;
}

namespace {
bool EntryLess(const std::pair<std::string, uint32_t>& a, const std::pair<std::string, uint32_t>& b) {
    return CompareEntry(a.first, a.second, b.first, b.second) < 0;
}

// At most this many wrong entries of a sound tree are mended one by one;
// beyond, the tag is built again.
constexpr size_t kMendOneByOne = 64;
}  // namespace

// Calls `each(recno, key)` with the key of tag `t` for every record from 1 to
// the count that the tag's FOR condition lets in, the records read a block at a time.
template <class F>
bool CTableCore::EachKey(TagState& t, F&& each) {
    const uint32_t count = m_dbf.Count(), len = m_dbf.RecordLength();
    const uint32_t per = std::max<uint32_t>(1, (256u << 10) / std::max<uint32_t>(1, len));
    std::vector<uint8_t> block(static_cast<size_t>(per) * len);
    std::string key;
    for (uint32_t first = 1; first <= count; first += per) {
        const uint32_t n = std::min(per, count - first + 1);
        if (!m_dbf.ReadRecords(first, n, block.data())) return Fail(FOXERR_READ, "cannot read the table file");
        for (uint32_t i = 0; i < n; ++i) {
            bool in;
            if (!RecordKey(t, block.data() + static_cast<size_t>(i) * len, first + i, in, key)) return false;
            if (in) each(first + i, key);
        }
    }
    return true;
}

bool CTableCore::TagEntries(TagState& t, std::vector<std::pair<std::string, uint32_t>>& entries) {
    entries.clear();
    if (!EachKey(t, [&](uint32_t r, const std::string& key) { entries.push_back({key, r}); })) return false;
    std::sort(entries.begin(), entries.end(), EntryLess);
    return true;
}

// Inside a write: the tag's tree is given back and built of `sorted`.
bool CTableCore::ReplaceTree(TagState& t, const std::vector<std::pair<std::string, uint32_t>>& sorted) {
    CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
    int code = 0;
    std::string why;
    if (!tree.FreeAll(code, why) || !tree.Build(sorted, code, why)) return Fail(code, why);
    t.synced = false;
    return true;
}

// Inside a write: the tag built again from its records.
bool CTableCore::BuildTagAgain(TagState& t) {
    std::vector<std::pair<std::string, uint32_t>> entries;
    return TagEntries(t, entries) && ReplaceTree(t, entries);
}

// Inside a write: compares the tag with the keys its records give (records 1
// to the count, each key once, none of another record or beyond the count) and
// makes it hold exactly those. A sound tree with a few wrong, missing or
// extra entries is mended entry by entry; a damaged tree, or one far off, is
// built again. `note` says what was wrong (empty: nothing).
bool CTableCore::MendTag(TagState& t, std::string& note) {
    note.clear();
    const uint32_t count = m_dbf.Count();
    const size_t len = static_cast<size_t>(t.hdr.keyLen);
    // The key of each record in the tag, and whether the tag holds it: 0 not in
    // the tag (its FOR condition is false), 1 in it, 2 in it and found.
    std::string keys(static_cast<size_t>(count) * len, '\0');
    std::vector<uint8_t> state(static_cast<size_t>(count) + 1, 0);
    if (!EachKey(t, [&](uint32_t r, const std::string& key) {
            state[r] = 1;
            std::memcpy(&keys[(r - 1) * len], key.data(), len);
        }))
        return false;
    CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
    std::vector<std::pair<std::string, uint32_t>> held, extra;
    std::string damage;
    const bool sound = tree.Check(&held, damage);
    if (sound) {
        for (auto& e : held) {
            const uint32_t r = e.second;
            if (r >= 1 && r <= count && state[r] == 1 && std::string_view(keys).substr((r - 1) * len, len) == e.first)
                state[r] = 2;
            else if (extra.size() <= kMendOneByOne)
                extra.push_back(std::move(e));
        }
    }
    held.clear();
    held.shrink_to_fit();
    std::vector<uint32_t> missing;
    for (uint32_t r = 1; r <= count && missing.size() <= kMendOneByOne; ++r)
        if (state[r] == 1) missing.push_back(r);
    if (sound && extra.empty() && missing.empty()) return true;
    int code = 0;
    std::string why;
    if (sound && extra.size() + missing.size() <= kMendOneByOne) {
        for (const auto& [key, rec] : extra) {
            bool found = false;
            if (!tree.Remove(key, rec, found, code, why)) return Fail(code, why);
        }
        for (uint32_t r : missing)
            if (!tree.Insert(std::string_view(keys).substr((r - 1) * len, len), r, code, why)) return Fail(code, why);
        note = txt::Format("%zu entries without their record, %zu records without their entry; mended", extra.size(),
                           missing.size());
    } else {
        std::vector<std::pair<std::string, uint32_t>> entries;
        for (uint32_t r = 1; r <= count; ++r)
            if (state[r] != 0) entries.push_back({keys.substr((r - 1) * len, len), r});
        keys.clear();
        keys.shrink_to_fit();
        std::sort(entries.begin(), entries.end(), EntryLess);
        if (!ReplaceTree(t, entries)) return false;
        note = (sound ? txt::Format("%zu or more entries wrong", extra.size() + missing.size()) : damage) +
               "; built again";
    }
    t.synced = false;
    return true;
}

bool CTableCore::RebuildTags(bool onlyWrong, int* mended) {
    if (mended) *mended = 0;
    if (m_tags.empty()) return true;
    if (!IndexBegin(true)) return false;
    std::vector<std::string> notes;  // logged once the stores went through
    for (TagState& t : m_tags) {
        std::string note;
        if (!(onlyWrong ? MendTag(t, note) : BuildTagAgain(t))) {
            m_cdx.AbortWrite();
            return false;
        }
        if (onlyWrong && note.empty()) continue;
        if (onlyWrong)
            notes.push_back(txt::Format("tag %s of %s did not hold the keys of its records (%s)", t.hdr.name.c_str(),
                                        m_path.c_str(), note.c_str()));
        if (mended) ++*mended;
    }
    int code = 0;
    std::string why;
    if (!m_cdx.MendFreeList(code, why)) {
        m_cdx.AbortWrite();
        return Fail(code, why);
    }
    if (!IndexEnd(true)) return false;
    for (const std::string& n : notes) Note(n);
    return true;
}

// The index was left by a write that did not end (CCdxFile): every tag that
// can be read is compared with its records and mended, under the exclusive
// index lock, before anything reads through it.
bool CTableCore::RepairCutOff(int& code, std::string& why) {
    if (m_shared && !m_dbf.RefreshCount(false, code, why)) return false;
    const uint32_t count = m_dbf.Count();
    // A repair of this object that had to leave the mark found every tag
    // exact, and nothing has changed since: only the cut below is left to do.
    const bool mendedBefore = m_cdx.MendedSinceMarkLeft() && count == m_markLeftCount;
    if (m_dbf.RecordsBeyond(count)) {
        // An append cut off left its record beyond the count, where other xBase
        // programs, which take the number of rows from the file's length, would
        // count it: the file is cut back to the count. In shared use only under
        // the header lock, which is not waited for here: the index lock is held
        // already, and an appender holds the header lock while it waits for the
        // index lock. When somebody holds it (an appender of ours, which waits
        // for this repair and then writes over those bytes, or another
        // program), the mark stays: the next writer of ours that takes the index
        // repairs again, and the record is cut then (or counted by the other
        // program meanwhile and given its keys).
        bool locked = !m_shared || m_headerLocked;
        const bool taken = !locked && m_dbf.File().TryLock(kLockBase, 1, true) == LockResult::Ok;
        const bool cut = (locked || taken) && m_dbf.CutAfter(count);
        if (taken) m_dbf.File().Unlock(kLockBase, 1);
        if (cut) {
            Note(txt::Format("%s after a write that did not end: the bytes after record %u were cut away",
                             m_path.c_str(), count));
        } else {
            m_cdx.LeaveMark();
            m_markLeftCount = count;
            if (!mendedBefore)
                Note(txt::Format("%s after a write that did not end: the bytes after record %u could not be cut "
                                 "away now (%s); the mark of the write stays for the next writer",
                                 m_path.c_str(), count,
                                 locked || taken ? "the cut failed" : "another program holds the table's header lock"));
        }
    }
    if (mendedBefore) return true;
    int mended = 0;
    std::vector<std::string> notes;  // logged once the stores went through
    for (TagState& t : m_tags) {
        if (!t.usable) continue;
        std::string note;
        if (!MendTag(t, note)) {
            code = m_code;
            why = m_why;
            return false;
        }
        if (note.empty()) continue;
        ++mended;
        notes.push_back(txt::Format("tag %s of %s after a write that did not end: %s", t.hdr.name.c_str(),
                                    m_path.c_str(), note.c_str()));
    }
    // A write cut off may leave the head of the free-node list naming a page
    // it had taken (a live node now), or the list cut short.
    if (!m_cdx.MendFreeList(code, why)) return false;
    // Stored here, so that a store refused is said with the rest of the repair
    // (and nothing is said mended that was not stored).
    if (!m_cdx.Store(code, why)) return false;
    for (const std::string& n : notes) Note(n);
    Note(txt::Format("the index of %s was left by a write that did not end: %d of %zu tags mended, %u records",
                     m_path.c_str(), mended, m_tags.size(), count));
    return true;
}

bool CTableCore::Flush() {
    for (CFoxFile* f : {&m_dbf.File(), &m_fpt.File(), &m_cdx.File()})
        if (f->IsOpen() && ::fsync(f->Fd()) != 0) return Fail(FOXERR_WRITE, "cannot flush " + f->Path());
    return true;
}

bool CTableCore::RepairIndex(int& mended) {
    mended = 0;
    if (!CheckWritable()) return false;
    if (m_shared) return Fail(FOXERR_EXCLUSIVE, "repairing the index needs the table open exclusively");
    Cancel();
    if (!RebuildTags(true, &mended)) return false;
    return Rewind(kNatural, false);
}

// Zap and Pack change the table file in place: they mark the index before
// the first change and keep the mark until every tag is built again, so that
// a kill or a refused store anywhere leaves the mark, and the repair that
// follows makes every tag exact for the table as it then is.
bool CTableCore::Rewrite(const std::function<bool()>& change) {
    if (!CheckWritable()) return false;
    if (m_shared) return Fail(FOXERR_EXCLUSIVE, "Pack and Zap need the table open exclusively");
    Cancel();
    if (m_cdx.IsOpen()) {
        if (!BeginMarkedWrite()) return false;
        m_cdx.KeepMark();
    }
    if (!change() || !RebuildTags()) {
        m_cdx.AbortWrite();
        return false;
    }
    if (m_cdx.IsOpen() && !IndexEnd(true)) return false;
    return Rewind(kNatural, false);
}

bool CTableCore::Zap() {
    return Rewrite([this] { return m_dbf.Truncate(0) || Fail(FOXERR_WRITE, "cannot cut the table file"); });
}

bool CTableCore::Pack() {
    return Rewrite([this] {
        std::vector<uint8_t> rec(m_dbf.RecordLength());
        uint32_t out = 0;
        for (uint32_t r = 1; r <= m_dbf.Count(); ++r) {
            if (!m_dbf.ReadRecord(r, rec.data(), false)) return Fail(FOXERR_READ, "cannot read the table file");
            if (rec[0] == '*') continue;
            ++out;
            if (out != r && !m_dbf.WriteRecord(out, rec.data(), false, false))
                return Fail(FOXERR_WRITE, "cannot write the table file");
        }
        return m_dbf.Truncate(out) || Fail(FOXERR_WRITE, "cannot cut the table file");
    });
}

bool CTableCore::CheckIndex(std::string& why) {
    if (!m_cdx.IsOpen()) return true;
    int code = 0;
    if (!m_cdx.BeginRead(code, why)) return false;
    bool ok = !m_shared || m_dbf.RefreshCount(false, code, why);
    const uint32_t count = m_dbf.Count();
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (TagState& t : m_tags) {
        if (!ok) break;
        CCdxTree tree(m_cdx, t.hdr, TrailByte(t.keyType));
        std::string w;
        entries.clear();  // this tag's entries only: the ones before were looked at with their tag
        if (!tree.Check(&entries, w)) {
            why = t.hdr.name + ": " + w;
            ok = false;
            break;
        }
        // A key of a record beyond the count: an append would take that number again.
        for (const auto& e : entries) {
            if (e.second > count) {
                why = txt::Format("%s: a key names record %u, beyond the count (%u)", t.hdr.name.c_str(), e.second,
                                  count);
                ok = false;
                break;
            }
        }
    }
    m_cdx.EndRead();
    return ok;
}

}  // namespace fox
