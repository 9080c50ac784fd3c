// The positioning calls of every order; each reports its own failure once.
#include "fox/FoxLocate.h"

#include "fox/FoxTable.h"
#include "fox/TableCore.h"

// Shared first step of the calls below. It opens the table if needed and clears the earlier
// failure so that Report sees only this call's. It then resolves the order's slot. -2 is a tag
// missing from the index. Any slot >= 0 must be a usable tag. Other negative slots skip the tag
// checks. On failure it returns what Report returns.
bool CFoxLocate::Prepare(const char* operation, int& slot, bool& descending) {
    CFoxTable* t = GetTable();
    if (!t || !t->EnsureOpen(operation)) return false;
    fox::CTableCore* c = t->Core();
    c->ClearFailure();
    slot = OrderSlot();
    if (slot == -2) {
        c->Fail(FOXERR_NO_TAG, "tag \"" + OrderName() + "\" is not in the index");
        return c->Report(operation);
    }
    if (slot >= 0) {
        const fox::TagState* tag = c->Tag(slot);
        if (!tag || !tag->usable) {
            c->Fail(FOXERR_BAD_INDEX, tag ? tag->whyNot : "tag not found");
            return c->Report(operation);
        }
    }
    // The walk direction is the requested direction XOR the tag's own. SetDescending(true) on a
    // descending tag walks ascending.
    descending = m_descending != c->TagDescending(slot);
    return true;
}

bool CFoxLocate::Goto(long recno) {
    int slot;
    bool desc;
    if (!Prepare("Goto", slot, desc)) return false;
    fox::CTableCore* c = GetTable()->Core();
    return c->Goto(slot, recno) ? true : c->Report("Goto");
}

bool CFoxLocate::Rewind() {
    int slot;
    bool desc;
    if (!Prepare("Rewind", slot, desc)) return false;
    fox::CTableCore* c = GetTable()->Core();
    // A successful rewind on an empty order leaves Eof set. The call then returns false without
    // reporting anything.
    return c->Rewind(slot, desc) ? !c->Eof() : c->Report("Rewind");
}

bool CFoxLocate::Unwind() {
    int slot;
    bool desc;
    if (!Prepare("Unwind", slot, desc)) return false;
    fox::CTableCore* c = GetTable()->Core();
    return c->Unwind(slot, desc) ? !c->Eof() : c->Report("Unwind");
}

bool CFoxLocate::Skip(long n) {
    int slot;
    bool desc;
    if (!Prepare("Skip", slot, desc)) return false;
    fox::CTableCore* c = GetTable()->Core();
    bool on = false;
    // The result is false both on a reported failure and when the skip left the records.
    if (!c->Skip(slot, desc, n, on)) return c->Report("Skip");
    return on;
}

bool CFoxLocate::Eof() {
    CFoxTable* t = GetTable();
    // A missing or closed table counts as end of file, and nothing is reported.
    return !t || !t->IsOpen() || t->Core()->Eof();
}

bool CFoxLocate::Bof() {
    CFoxTable* t = GetTable();
    return !t || !t->IsOpen() || t->Core()->Bof();
}

long CFoxLocate::RecNo() {
    CFoxTable* t = GetTable();
    return t ? t->RecNo() : 0;
}

bool CFoxLocate::CurrentPasses() {
    int slot;
    bool desc;
    if (!Prepare("CurrentPasses", slot, desc)) return false;
    fox::CTableCore* c = GetTable()->Core();
    bool shown = false;
    // A failed check is reported and returns false, the same as a record that is not shown.
    if (c->Shows(slot, shown)) return shown;
    c->Report("CurrentPasses");
    return false;
}

double CFoxLocate::Percent() {
    int slot;
    bool desc;
    if (!Prepare("Percent", slot, desc)) return 0;
    fox::CTableCore* c = GetTable()->Core();
    double p = 0;
    // On failure the result stays 0 after the report.
    if (!c->Percent(slot, desc, p)) c->Report("Percent");
    return p;
}

void CFoxLocate::SetDescending(bool descending) { m_descending = descending; }

int CFoxLocate::Seek(const char* relation, const CFoxValue& key) {
    int slot;
    bool desc;
    if (!Prepare("Seek", slot, desc)) return 0;
    fox::CTableCore* c = GetTable()->Core();
    bool found = false;
    // With no relation given, the seek uses ">=". The result is 1 when found and 0 both when not
    // found and on failure.
    if (!c->Seek(slot, desc, relation ? relation : ">=", key, found)) return c->Report("Seek"), 0;
    return found ? 1 : 0;
}

int CFoxLocate::Seek(const char* relation, long key) { return Seek(relation, CFoxValue::Number(static_cast<double>(key))); }
int CFoxLocate::Seek(const char* relation, double key) { return Seek(relation, CFoxValue::Number(key)); }
// A null text key seeks the empty text.
int CFoxLocate::Seek(const char* relation, const char* key) { return Seek(relation, CFoxValue::Text(key ? key : "")); }

CFoxValue CFoxLocate::KeyValue() {
    int slot;
    bool desc;
    if (!Prepare("KeyValue", slot, desc)) return CFoxValue();
    fox::CTableCore* c = GetTable()->Core();
    CFoxValue v;
    if (!c->KeyValue(slot, v)) c->Report("KeyValue");
    return v;
}

long CFoxLocate::Copy(CFoxTable& target, long scope, const std::string& forExpr, const std::string& whileExpr) {
    int slot;
    bool desc;
    // -1 means failure, and the target table must also open. Otherwise the result is the count of
    // copied records.
    if (!Prepare("Copy", slot, desc)) return -1;
    if (!target.EnsureOpen("Copy")) return -1;
    fox::CTableCore* c = GetTable()->Core();
    long copied = 0;
    if (!c->Copy(slot, desc, target, scope, forExpr, whileExpr, copied)) return c->Report("Copy"), -1;
    return copied;
}

bool CFoxLocate::SetScope(const CFoxValue& low, const CFoxValue& high) {
    int slot;
    bool desc;
    if (!Prepare("SetScope", slot, desc)) return false;
    fox::CTableCore* c = GetTable()->Core();
    return c->SetScope(slot, &low, &high) ? true : c->Report("SetScope");
}

void CFoxLocate::ClearScope() {
    CFoxTable* t = GetTable();
    int slot;
    bool desc;
    // Nothing happens unless the table is open and the order is a tag. The result of SetScope is
    // ignored.
    if (!t || !t->IsOpen() || OrderSlot() < 0 || !Prepare("ClearScope", slot, desc)) return;
    t->Core()->SetScope(slot, nullptr, nullptr);
}
