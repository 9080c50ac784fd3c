// The table engine's top layer inside fox/: the state and the rules behind
// CFoxTable, CFoxLocate, CFoxTag and CFoxRecord. It joins the record layer
// (Dbf, Fpt), the index layer (CdxFile, CdxTree) and the evaluator (FoxExpr):
// which records an order shows, how a record is locked, written and appended
// and in which order its bytes, keys and count reach the files.
//
// Orders are numbered: -1 is the natural order, 0.. the tags of the open index.
// Directions inside the core are ascending (+1) or descending (-1) in the
// stored order; the public classes turn their own direction into these.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fox/CdxFile.h"
#include "fox/CdxTree.h"
#include "fox/Dbf.h"
#include "fox/FoxErrors.h"
#include "fox/FoxExpr.h"
#include "fox/FoxKey.h"
#include "fox/FoxValue.h"
#include "fox/Fpt.h"

class CFoxTable;

namespace fox {

constexpr int kNatural = -1;

struct TagState {
    CdxTagHeader hdr;
    CExpr key;
    CExpr forExpr;
    char keyType = 'C';
    Collation collation = Collation::Machine;
    bool usable = false;
    std::string whyNot;
    // The order's position: a cursor made under index version `version` for record `rec`.
    CdxCursor cur;
    uint32_t version = 0;
    uint32_t rec = 0;
    bool synced = false;
    bool exact = false;  // the cursor is on the record's own entry (else on the first entry after it)
    // A scope: the order shows only the keys from scopeLo to scopeHi (stored key bytes).
    bool scoped = false;
    std::string scopeLo;
    std::string scopeHi;

    // The cursor has just been placed on an entry under index version `v`: the
    // order stands on that entry's record, which is returned (0 past the end).
    uint32_t Placed(uint32_t v) {
        version = v;
        synced = true;
        exact = true;
        rec = cur.valid ? cur.Rec() : 0;
        return rec;
    }
};

enum class EditMode { None, Edit, Append };

class CTableCore : public IExprContext {
public:
    explicit CTableCore(CFoxTable& owner);
    ~CTableCore() override;

    // ---- files
    bool Open(const std::string& path, unsigned mode);
    void Close();
    bool IsOpen() const { return m_dbf.IsOpen(); }
    bool Create(const std::string& path, unsigned mode, const std::string& stru);
    std::string Path() const { return m_path; }
    std::string Alias() const { return m_alias; }
    unsigned Mode() const { return m_mode; }
    CodePage Page() const { return m_page; }

    // ---- positions (slot: kNatural or a tag; desc: read backwards)
    bool Goto(int slot, long recno);
    bool Rewind(int slot, bool desc);
    bool Unwind(int slot, bool desc);
    bool Skip(int slot, bool desc, long n, bool& onRecord);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    long CurrentRecNo() const;
    bool RecCount(long& n);
    bool Percent(int slot, bool desc, double& pct);
    bool Seek(int slot, bool desc, const std::string& relation, const CFoxValue& key, bool& found);
    // Limits a tag order to the keys from `low` to `high` (text keys as prefixes);
    // without `low` the scope is removed.
    bool SetScope(int slot, const CFoxValue* low, const CFoxValue* high);
    bool KeyValue(int slot, CFoxValue& out);
    bool Copy(int slot, bool desc, CFoxTable& target, long scope, const std::string& forExpr,
              const std::string& whileExpr, long& copied);
    bool TagDescending(int slot) const;
    // Whether order `slot` shows the current record as it was last read (or as
    // an edit has changed it): not hidden by the open mode, passing the filter
    // and, on a tag, the tag's FOR condition. False past the end.
    bool Shows(int slot, bool& shown);

    // ---- writing
    bool Edit(int wait);
    bool Write();
    bool Blank();
    bool Append();
    bool Delete(bool on);
    void Cancel();
    bool IsDeleted(bool& deleted);
    bool SetFilter(const std::string& expr);
    std::string Filter() const { return m_filter.Text(); }
    bool Zap();
    bool Pack();
    bool Flush();

    // ---- fields (1-based numbers)
    int FieldCount() const { return static_cast<int>(m_dbf.Fields().size()); }
    int FieldNo(const std::string& name) const;
    const DbfField* FieldInfo(int fieldNo) const;
    bool GetField(int fieldNo, CFoxValue& out);
    // The stored text of a field (numbers as they stand in the record), UTF-8.
    bool GetFieldText(int fieldNo, std::string& out);
    bool SetField(int fieldNo, const XVal& v);
    bool SetFieldText(int fieldNo, const std::string& utf8);

    // ---- tags
    int TagSlot(const std::string& name) const;
    const TagState* Tag(int slot) const;
    bool BuildTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr, bool descending,
                  int keyLength, int& slot);
    // Walks every tag and checks its tree (tests): `why` says what is wrong.
    bool CheckIndex(std::string& why);
    // Builds again every tag whose keys are not those of its records (exclusive
    // use); `mended` counts them, and each is noted in the log.
    bool RepairIndex(int& mended);

    // ---- errors: the failure of the last call, shown by Report.
    bool Fail(int code, const std::string& why);
    bool Report(const char* operation);
    void ClearFailure() { m_code = 0; }
    bool Failed() const { return m_code != 0; }
    // The failure of the last call (FOXERR_*, 0 none) and what went wrong, not yet reported.
    int FailureCode() const { return m_code; }
    const std::string& FailureText() const { return m_why; }
    // The open table's index and memo files (empty when it has none).
    std::string IndexFilePath() const { return m_cdx.IsOpen() ? m_cdx.Path() : std::string(); }
    std::string MemoFilePath() const { return m_fpt.IsOpen() ? m_fpt.Path() : std::string(); }
    ErrorContext Context() const;

    // IExprContext
    bool Field(int index, XVal& out, int& code, std::string& why) override;
    bool Deleted() override;
    long RecNo() override;

private:
    bool OpenIndex(const std::string& cdxPath);
    bool ShareMark(CFoxFile& f);
    bool CompileTag(TagState& t);
    void BindMembers();
    void UnbindMembers();
    bool RefreshCount();
    bool LoadRecord(uint32_t rec);
    void LoadBlank();
    // Makes the buffer hold the current record (read when the order moved on
    // without it; blank at the end), unless an edit or a new record is in it.
    // Whatever evaluates against the current record calls this first.
    bool CurrentRecord();
    int Visible(uint32_t rec);
    // Order primitives, directions ascending (+1) / descending (-1) in the stored order.
    bool OrdFirst(int slot, bool last, uint32_t& rec);
    bool OrdStep(int slot, int dir, uint32_t& rec);
    bool OrdSync(int slot);
    bool Settle(int slot, int dir, uint32_t& rec);
    // The first (or last) entry of a tag, inside its scope when it has one.
    bool TagEdge(TagState& t, bool last, int& code, std::string& why);
    bool InScope(const TagState& t) const;
    // The fractions of the first and last entries of a tag's scope (0 and 1 without one).
    bool ScopeFractions(TagState& t, double& lo, double& hi);
    void PositionEof();
    void Position(uint32_t rec);
    bool SeekTag(TagState& t, int slot, bool desc, const std::string& rel, const CFoxValue& key, bool& found);
    bool RecordKey(TagState& t, const uint8_t* rec, uint32_t recno, bool& in, std::string& key);
    bool LockRecord(uint32_t rec, int waitMs);
    void UnlockRecord();
    bool WriteMemos();
    bool IndexBegin(bool write);
    bool IndexEnd(bool write);
    // A write of the index that marks it first (the caller stores something
    // of its own under the mark); on failure nothing is open.
    bool BeginMarkedWrite();
    // Every tag built again from the records; with `onlyWrong` only the tags
    // whose keys differ from those the records give (counted in `mended`).
    bool RebuildTags(bool onlyWrong = false, int* mended = nullptr);
    template <class F>
    bool EachKey(TagState& t, F&& each);
    bool TagEntries(TagState& t, std::vector<std::pair<std::string, uint32_t>>& entries);
    bool ReplaceTree(TagState& t, const std::vector<std::pair<std::string, uint32_t>>& sorted);
    bool BuildTagAgain(TagState& t);
    bool MendTag(TagState& t, std::string& note);
    // The repair the index runs when a write did not end (CCdxFile::SetRepair).
    bool RepairCutOff(int& code, std::string& why);
    // Keys of record `rec`, beyond the count, removed before an append takes the number.
    bool RemoveKeysBeyond(uint32_t rec, int& code, std::string& why);
    bool RemoveStrayKey(TagState& t, CCdxTree& tree, uint32_t rec, const std::string& expected, int& code,
                        std::string& why);
    bool CheckWritable();
    // Zap and Pack: `change` rewrites the table file, under the index's mark
    // until every tag is built again.
    bool Rewrite(const std::function<bool()>& change);
    bool KeyFromValue(const TagState& t, const CFoxValue& v, std::string& text, bool& isText);

    class CEvalRecord;  // evaluation over another record buffer

    CFoxTable& m_owner;
    CDbfFile m_dbf;
    CFptFile m_fpt;
    CCdxFile m_cdx;
    std::vector<TagState> m_tags;
    std::string m_path;
    std::string m_alias;
    unsigned m_mode = 0;
    bool m_shared = true;
    bool m_openLock = false;
    CodePage m_page = CodePage::Cp1251;

    // Position and record buffer.
    uint32_t m_recno = 0;  // current record; beyond the count at the end
    bool m_eof = true;
    bool m_bof = true;
    uint32_t m_natPos = 0;
    std::vector<uint8_t> m_buf;
    uint32_t m_bufRec = 0;  // record in the buffer (0: a blank record)
    std::map<int, std::string> m_memoRead;  // memo texts of the buffer's record, by field index
    std::map<int, std::string> m_memoNew;   // memo texts assigned, not yet written

    EditMode m_editMode = EditMode::None;
    std::vector<uint8_t> m_orig;  // the edited record as it was on disk
    uint32_t m_lockedRec = 0;
    bool m_headerLocked = false;  // this object's append holds the header lock
    uint32_t m_markLeftCount = 0;  // the record count when a repair last had to leave the mark
    std::string m_repairNoted;     // why the last repair failed, as logged (said once a reason)
    CExpr m_filter;

    int m_code = 0;
    std::string m_why;
};

// Process-wide settings (FoxWorkplace.h).
CodePage DefaultCodePage();
Collation DefaultCollation();
int LockTimeoutMs();
std::string DefaultFolder();

}  // namespace fox
